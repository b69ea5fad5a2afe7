/*
 * Checks how a machine-wide policy file becomes typed, registry-style values. A test writes a
 * policy.conf under the test home, builds a MachinePolicy on its path and compares what query()
 * returns for a root, a key path and a value name. An empty result means "not set", which is what
 * a missing file, a malformed number, another key or root, and a file writable by group or others
 * must all give. The helper uses one fixed file name, so a second call within a test replaces the
 * earlier text.
 */
#include "platform/machinepolicy.h"
#include "tests/support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::MachinePolicy;
using platform::RegistryValue;

namespace {

// The QFile destructor flushes and closes the file on return, so the text is on disk before the
// caller uses the path.
QString writePolicy(const QByteArray& text) {
    const QString path = zztest::tempHome() + QStringLiteral("/policy.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

} // namespace

TEST(MachinePolicy, ValuesAreTypedLikeRegistryValues) {
    // The lines above the first section header are expected to belong to the program's own key.
    // The last header, in lower case, has to lead back to that key after the foreign section.
    const MachinePolicy policy(writePolicy("\xEF\xBB\xBF"
                                           "First=yes\n"
                                           "; set by the administrator\n"
                                           "ServerName = irc.example.org \n"
                                           "DCCPort=dword:6667\n"
                                           "SSL=dword:0x1\n"
                                           "Blob=hex:0a,FF, 10\n"
                                           "Padded=\"  two blanks  \"\n"
                                           "Forced=sz:dword:1\n"
                                           "Empty=\n"
                                           "[SOFTWARE\\Other]\n"
                                           "HideGeneral=1\n"
                                           "[software\\varnelirc zuriziziz]\n"
                                           "IdentdServer=0\n"));
    const QString key = MachinePolicy::programKeyPath();
    auto q = [&](const char* name) {
        return policy.query(platform::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name));
    };

    ASSERT_TRUE(q("First")); // behind the file's byte-order mark
    EXPECT_EQ(q("First")->text, QStringLiteral("yes"));
    // The lower-case name must find the entry spelled ServerName, and the blanks around the equals
    // sign and at the line end are not part of the value.
    ASSERT_TRUE(q("servername"));
    EXPECT_EQ(q("servername")->type, RegistryValue::Sz);
    EXPECT_EQ(q("servername")->text, QStringLiteral("irc.example.org"));
    ASSERT_TRUE(q("DCCPort"));
    EXPECT_EQ(q("DCCPort")->type, RegistryValue::Dword);
    // Decimal and 0x notation both count: dword:6667 gives 6667 and dword:0x1 gives 1.
    EXPECT_EQ(q("DCCPort")->number, 6667u);
    EXPECT_EQ(q("SSL")->number, 1u);
    ASSERT_TRUE(q("Blob"));
    EXPECT_EQ(q("Blob")->type, RegistryValue::Binary);
    // Hex digits may have either case and a blank may follow a comma, so "0a,FF, 10" gives three
    // bytes.
    EXPECT_EQ(q("Blob")->bytes, QByteArray("\x0a\xff\x10", 3));
    EXPECT_EQ(q("Padded")->text, QStringLiteral("  two blanks  "));
    // The sz: prefix makes the rest plain text, so the inner dword: is not parsed.
    EXPECT_EQ(q("Forced")->text, QStringLiteral("dword:1"));
    ASSERT_TRUE(q("Empty"));
    // A null QString equals an empty one; the assertion before it tells an empty value from one
    // that is not set.
    EXPECT_EQ(q("Empty")->text, QString());
    // Values of another key are not the program's.
    EXPECT_FALSE(q("HideGeneral"));
    EXPECT_EQ(q("IdentdServer")->text, QStringLiteral("0"));
    EXPECT_FALSE(q("Missing"));
    // Only the machine root has policy.
    EXPECT_FALSE(policy.query(platform::HKEY_CURRENT_USER, key, QStringLiteral("ServerName")));
}

TEST(MachinePolicy, AbsentOrMalformedValuesAreNotSet) {
    EXPECT_FALSE(
        MachinePolicy(zztest::tempHome() + QStringLiteral("/none.conf"))
            .query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(), QStringLiteral("ServerName")));
    // 4294967296 is 2^32, one more than a 32-bit number holds, and hex:abc has three digits, which
    // leaves half a byte.
    const MachinePolicy policy(writePolicy("DCCPort=dword:66x7\n"
                                           "Port=dword:4294967296\n"
                                           "Negative=dword:-1\n"
                                           "Odd=hex:abc\n"
                                           "NotHex=hex:zz\n"
                                           "Twice=first\n"
                                           "Twice=second\n"));
    for (const char* name : {"DCCPort", "Port", "Negative", "Odd", "NotHex"})
        EXPECT_FALSE(
            policy.query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(), QString::fromLatin1(name)))
            << name;
    EXPECT_EQ(
        policy.query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(), QStringLiteral("Twice"))->text,
        QStringLiteral("second"));
}

TEST(MachinePolicy, ReadAnewAtEveryQuery) {
    const QString path = writePolicy("ServerName=one\n");
    // The same object lives across the rewrite below, so a value cached at construction or at the
    // first query would still read "one".
    const MachinePolicy policy(path);
    EXPECT_EQ(
        policy.query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(), QStringLiteral("ServerName"))->text,
        QStringLiteral("one"));
    writePolicy("ServerName=two\n");
    EXPECT_EQ(
        policy.query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(), QStringLiteral("ServerName"))->text,
        QStringLiteral("two"));
}

TEST(MachinePolicy, AFileOtherUsersMayChangeDecidesNothing) {
    const QString path = writePolicy("ServerName=irc.example.org\n");
    const MachinePolicy policy(path);
    auto server = [&] {
        return policy.query(platform::HKEY_LOCAL_MACHINE, MachinePolicy::programKeyPath(),
                            QStringLiteral("ServerName"));
    };
    // This is mode 0644: others may read the file, which must not stop the policy from counting.
    const QFileDevice::Permissions base =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, base));
    ASSERT_TRUE(server());
    ASSERT_TRUE(QFile::setPermissions(path, base | QFileDevice::WriteOther));
    EXPECT_FALSE(server()) << "any user could lift or set a lock";
    ASSERT_TRUE(QFile::setPermissions(path, base | QFileDevice::WriteGroup));
    EXPECT_FALSE(server()) << "the members of its group could lift or set a lock";
    // Taking the write bits away brings the value back, so a refusal does not stick to the object.
    ASSERT_TRUE(QFile::setPermissions(path, base));
    EXPECT_TRUE(server());
}
