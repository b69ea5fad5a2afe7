/*
 * Checks how secrets are stored: protect() turns clear text into marked text tied to a context
 * name, and unprotect() reverses it with a key kept in a private file. Protecting non-empty text
 * creates that key file, so tests that spoil or compare key files call protect() first. A failure
 * is an empty optional plus an error text, which must not contain the secret.
 */
#include "platform/protectedvalues.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::ProtectedValues;

namespace {
const QString kSecret = QStringLiteral("s3cret-Pässword");
const QString kContext = QStringLiteral("General/Password");
} // namespace

TEST(ProtectedValues, RoundTripHidesTheClearTextAndMakesAPrivateKeyFile) {
    const ProtectedValues pv;
    EXPECT_EQ(pv.keyFilePath(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/VarnelIRC/settings.key"));
    QString error;
    const auto stored = pv.protect(kSecret, kContext, &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_TRUE(ProtectedValues::isProtectedText(*stored));
    EXPECT_FALSE(stored->contains(kSecret));
    // Looks for the ASCII part alone, so a leak that breaks off or changes at the non-ASCII letter
    // is caught too.
    EXPECT_FALSE(stored->contains(QStringLiteral("s3cret")));
    // A fresh nonce every time.
    EXPECT_NE(*pv.protect(kSecret, kContext), *stored);
    // value_or turns a failure into an empty string, which cannot equal the secret, so it shows as
    // a mismatch and not as a bad dereference.
    EXPECT_EQ(pv.unprotect(*stored, kContext).value_or(QString()), kSecret);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pv.keyFilePath()).constData(), &st), 0);
    // The mask drops the file type and keeps the set-id and sticky bits, so the mode must be
    // exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(ProtectedValues, EveryCharacterComesBackIncludingALeadingByteOrderMark) {
    const ProtectedValues pv;
    // A decoder that strips one leading byte-order mark would empty the first text and shorten the
    // second.
    for (const QString& clear : {QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFFpw"), QStringLiteral("a\uFEFF"),
                                 QStringLiteral(" spaced \U0001F600 ")}) {
        const auto stored = pv.protect(clear, kContext);
        ASSERT_TRUE(stored);
        EXPECT_EQ(pv.unprotect(*stored, kContext).value_or(QString()), clear) << clear.size();
    }
}

TEST(ProtectedValues, ClearOlderValuesReadUnchangedAndEmptyNeedsNoKey) {
    const ProtectedValues pv;
    EXPECT_EQ(pv.unprotect(QStringLiteral("plain old password"), kContext).value_or(QString()),
              QStringLiteral("plain old password"));
    // The fallback "x" exposes a failure: success must be a result that is set and empty.
    EXPECT_EQ(pv.protect(QString(), kContext).value_or(QStringLiteral("x")), QString());
    EXPECT_FALSE(QFileInfo::exists(pv.keyFilePath()));
}

TEST(ProtectedValues, AValueReadsOnlyUnderItsOwnKeyAndWithItsOwnKeyFile) {
    const ProtectedValues pv;
    const QString stored = *pv.protect(kSecret, kContext);
    QString error;
    EXPECT_FALSE(pv.unprotect(stored, QStringLiteral("Firewall/Password"), &error));
    EXPECT_FALSE(error.contains(kSecret));
    // Damaged text.
    QString broken = stored;
    // A becomes B and anything else becomes A, so the character is sure to change.
    broken[broken.size() - 3] = broken[broken.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(pv.unprotect(broken, kContext));
    EXPECT_FALSE(pv.unprotect(QStringLiteral("{protected:v1}!!!"), kContext));
    // Another key file (another user's, or a new one after the old was lost) cannot open it.
    const ProtectedValues other(zztest::tempHome() + QStringLiteral("/other.key"));
    // Creates the other key file first, so the refusal below comes from a different key and not
    // from a missing one.
    ASSERT_TRUE(other.protect(QStringLiteral("x"), kContext));
    EXPECT_FALSE(other.unprotect(stored, kContext, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProtectedValues, KeyFileWithWrongModeOwnerOrKindIsRefused) {
    const ProtectedValues pv;
    const QByteArray key = QFile::encodeName(pv.keyFilePath());

    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"group readable", [&] { ::chmod(key.constData(), 0640); }, "mode 0640"},
        {"world writable", [&] { ::chmod(key.constData(), 0602); }, "mode 0602"},
        {"symbolic link",
         [&] {
             // The link leads to the intact key file, so only its being a link can cause the
             // refusal.
             const QString real = pv.keyFilePath() + QStringLiteral(".real");
             QFile::rename(pv.keyFilePath(), real);
             QFile::link(real, pv.keyFilePath());
         },
         "symbolic link"},
        {"wrong size",
         [&] {
             QFile f(pv.keyFilePath());
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // Five bytes instead of 32; the mode is then set to 0600 so that only the size is
             // wrong.
             f.write("short");
             f.close();
             ::chmod(key.constData(), 0600);
         },
         "size"},
    };
    if (::geteuid() == 0) // only root can give a file to another user
        cases.push_back(
            {"another owner", [&] { ASSERT_EQ(::chown(key.constData(), 65534, 65534), 0); }, "another user"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::rename does not overwrite, so a leftover .real file would make the link case fail
        // to set up.
        QFile::remove(pv.keyFilePath() + QStringLiteral(".real"));
        QFile::remove(pv.keyFilePath());
        // A fresh key file for each case.
        const QString mine = *pv.protect(kSecret, kContext);
        // The key file changes behind the live object, so both calls below have to examine it
        // again.
        c.spoil();
        QString error;
        EXPECT_FALSE(pv.unprotect(mine, kContext, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_FALSE(error.contains(kSecret));
        error.clear();
        // Protecting must fail as well, not quietly replace the spoiled key file.
        EXPECT_FALSE(pv.protect(kSecret, kContext, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
        EXPECT_FALSE(error.contains(kSecret));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "the owner case needs root to give the key file away";
}
