/*
 * Checks an INI-style settings store between memory and disk. Tests typically build a store on a
 * path under the test home, change values, call sync() and then look at the file's bytes or open a
 * second store, which can see only what reached the disk. state() tells whether the file was
 * usable: over a damaged file, writes stay in memory until saveReplacingDamaged() moves the old
 * file aside. Other tests cover names compared without case, numbered lists and private file
 * modes.
 */
#include "platform/settingsstore.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using platform::SettingsStore;

namespace {

// Only builds the path; the cfg folder is left for the store or putFile to create.
QString storePath(const QString& name = QStringLiteral("store")) {
    return zztest::tempHome() + QStringLiteral("/cfg/") + name + QStringLiteral(".conf");
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected text simply fails.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFile::open does not create folders, hence mkpath first. ASSERT_TRUE works only in a function
// returning void, and a failure ends this helper but not the calling test.
void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// The slash in "../x" must become an underscore, which leaves the single file name ".._x.conf"
// with no step to the parent folder.
TEST(SettingsStore, DefaultFileIsPerApplicationNameUnderXdgConfig) {
    const QString normal = SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz"));
    const QString debug = SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz Debug"));
    EXPECT_EQ(normal, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VarnelIRC/VarnelIRC Zuriziziz.conf"));
    EXPECT_NE(normal, debug);
    // A name can never climb out of the folder.
    EXPECT_TRUE(
        SettingsStore::defaultFilePath(QStringLiteral("../x")).endsWith(QStringLiteral("/VarnelIRC/.._x.conf")));
}

TEST(SettingsStore, ValuesAreRawTextAndSurviveTheFile) {
    const QString path = storePath();
    // Each value holds something an INI reader could alter: quotes, comment signs, outer blanks,
    // backslashes, line ends, more equals signs, or the @Variant( prefix that QSettings
    // interprets. A literal backslash followed by n and a real line break must stay different
    // after the round trip.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("AutoJoin"), QStringLiteral("#a,#b key1,key2")},
        {QStringLiteral("Quoted"), QStringLiteral("\"quoted\" ; not a comment # either")},
        {QStringLiteral("Blanks"), QStringLiteral("  leading and trailing  ")},
        {QStringLiteral("Backslash"), QStringLiteral("C:\\Music\\ and \\n literal")},
        {QStringLiteral("Lines"), QStringLiteral("one\r\ntwo\nthree\r")},
        {QStringLiteral("Equals"), QStringLiteral("a=b=c")},
        {QStringLiteral("Unicode"), QStringLiteral("Grüße \u00a0 日本")},
        {QStringLiteral("AtVariant"), QStringLiteral("@Variant(garbage)")},
        {QStringLiteral("Empty"), QString()},
    };
    {
        // The inner scope ends this store before the next one opens the file, so the values
        // compared below come from disk.
        SettingsStore s(path);
        ASSERT_EQ(s.state(), SettingsStore::State::Ok);
        for (const auto& [key, value] : cases)
            ASSERT_TRUE(s.write(QStringLiteral("General"), key, value));
        ASSERT_TRUE(s.sync());
    }
    SettingsStore again(path);
    ASSERT_EQ(again.state(), SettingsStore::State::Ok);
    for (const auto& [key, value] : cases) {
        const auto got = again.value(QStringLiteral("General"), key);
        ASSERT_TRUE(got.has_value()) << key.toStdString();
        EXPECT_EQ(*got, value) << key.toStdString();
    }
    // Present but empty is the empty text, not the default; absent is the default.
    EXPECT_EQ(again.read(QStringLiteral("General"), QStringLiteral("Empty"), QStringLiteral("dflt")), QString());
    EXPECT_EQ(again.read(QStringLiteral("General"), QStringLiteral("Absent"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    // One value per line in the file.
    const QByteArray text = fileBytes(path);
    EXPECT_TRUE(text.startsWith("[General]\n"));
    // A real line end would split the value, so CR and LF are stored as the visible escapes \r and
    // \n, and only the final newline ends the entry.
    EXPECT_TRUE(text.contains("Lines=one\\r\\ntwo\\nthree\\r\n"));
    EXPECT_TRUE(text.contains("AutoJoin=#a,#b key1,key2\n"));
}

TEST(SettingsStore, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    const QString path = storePath();
    {
        SettingsStore s(path);
        s.write(QStringLiteral("Firewall"), QStringLiteral("HostName"), QStringLiteral("proxy.one"));
        // Section and key both differ in case from the first write; this must replace the value
        // and not add a second entry.
        s.write(QStringLiteral("FIREWALL"), QStringLiteral("Hostname"), QStringLiteral("proxy.two"));
        EXPECT_EQ(s.read(QStringLiteral("firewall"), QStringLiteral("HOSTNAME"), QString()),
                  QStringLiteral("proxy.two"));
        EXPECT_EQ(s.keys(QStringLiteral("fireWALL")), QStringList{QStringLiteral("HostName")});
        EXPECT_EQ(s.sections(), QStringList{QStringLiteral("Firewall")});
        s.sync();
    }
    // The exact bytes show that neither the later spelling nor a duplicate reached the file.
    EXPECT_EQ(fileBytes(path), QByteArray("[Firewall]\nHostName=proxy.two\n"));
    // A hand-edited file with the same key twice in another case: the later line wins.
    putFile(path, "\xEF\xBB\xBF[general]\nServerName=a\n[GENERAL]\nservername=b\n");
    // The byte-order mark must not spoil the first header, and [general] and [GENERAL] have to
    // merge into one section with a single key.
    SettingsStore s(path);
    EXPECT_EQ(s.read(QStringLiteral("General"), QStringLiteral("ServerName"), QString()), QStringLiteral("b"));
    EXPECT_EQ(s.keys(QStringLiteral("General")).size(), 1);
}

// A window saves its sizes at every message: a value that is already there must not rewrite the file.
TEST(SettingsStore, AnUnchangedValueLeavesTheFileAlone) {
    const QString path = storePath(QStringLiteral("unchanged"));
    // Detects a rewrite by the inode number: a save that puts a new file in place of the old one
    // changes it, while an untouched file keeps it. 0 stands for a failed stat, hence the check
    // against 0 after the first sync.
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    SettingsStore s(path);
    s.write(QStringLiteral("Settings"), QStringLiteral("MessageWidth"), QStringLiteral("6000"));
    ASSERT_TRUE(s.sync());
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    // The same value under another spelling counts as unchanged, and sync() must still report
    // success although nothing is written.
    s.write(QStringLiteral("SETTINGS"), QStringLiteral("messagewidth"), QStringLiteral("6000"));
    ASSERT_TRUE(s.sync());
    EXPECT_EQ(inode(), written);
    // A changed value is still written, under the spelling the file has.
    s.write(QStringLiteral("Settings"), QStringLiteral("MessageWidth"), QStringLiteral("6001"));
    ASSERT_TRUE(s.sync());
    EXPECT_NE(inode(), written);
    EXPECT_EQ(fileBytes(path), QByteArray("[Settings]\nMessageWidth=6001\n"));
}

TEST(SettingsStore, NamesThatCannotBeStoredAreRefused) {
    SettingsStore s(storePath());
    // In key=value text such names would not read back as written: key "a=b" with value "v" would
    // become key "a" with value "b=v", and a line break would cut the entry in two. Each name is
    // tried both as key and as section.
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a=b"),
                               QStringLiteral("[x]"), QStringLiteral("a\nb"), QStringLiteral(" pad")}) {
        EXPECT_FALSE(s.write(QStringLiteral("General"), bad, QStringLiteral("v"))) << bad.toStdString();
        EXPECT_FALSE(s.write(bad, QStringLiteral("Key"), QStringLiteral("v"))) << bad.toStdString();
    }
    // Refused writes must not leave an empty section behind, not even General, which was a valid
    // name in half of the calls.
    EXPECT_TRUE(s.sections().isEmpty());
}

TEST(SettingsStore, RewritingAListLeavesOnlyTheNewEntries) {
    const QString path = storePath();
    {
        SettingsStore s(path);
        s.writeList(QStringLiteral("Ignore"), QStringLiteral("Mask"),
                    {QStringLiteral("a!*@*"), QStringLiteral("b!*@*"), QStringLiteral("c!*@*"), QStringLiteral("d!*@*"),
                     QStringLiteral("e!*@*")});
        // Stray is not a list entry, but it has to go as well: writeList replaces the content of
        // the whole section.
        s.write(QStringLiteral("Ignore"), QStringLiteral("Stray"), QStringLiteral("x"));
        s.sync();
        // The list shrinks from five entries to two after the longer one was synced, so Mask3 to
        // Mask5 must also vanish from the file.
        s.writeList(QStringLiteral("ignore"), QStringLiteral("Mask"),
                    {QStringLiteral("x!*@*"), QStringLiteral("y!*@*")});
        s.sync();
    }
    SettingsStore s(path);
    EXPECT_EQ(s.read(QStringLiteral("Ignore"), QStringLiteral("Count"), QString()), QStringLiteral("2"));
    QStringList keys = s.keys(QStringLiteral("Ignore"));
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Count"), QStringLiteral("Mask1"), QStringLiteral("Mask2")}));
    EXPECT_EQ(s.readList(QStringLiteral("Ignore"), QStringLiteral("Mask")),
              (QStringList{QStringLiteral("x!*@*"), QStringLiteral("y!*@*")}));
    // Numbered keys are written in their natural order.
    SettingsStore big(storePath(QStringLiteral("big")));
    // Twelve entries reach two-digit numbers, where plain text order would put Message10 before
    // Message2.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString::number(i);
    big.writeList(QStringLiteral("Messages"), QStringLiteral("Message"), twelve);
    big.sync();
    const QByteArray text = fileBytes(big.filePath());
    EXPECT_LT(text.indexOf("Message2="), text.indexOf("Message10="));
}

TEST(SettingsStore, ListCountIsReadAsItsLeadingNumberAndCannotBlowUp) {
    struct Case {
        QByteArray file;
        QStringList expect;
    };
    // Count limits the list: with 2, Nickname3 is ignored. "3 entries" reads as 3, and the absent
    // Nickname2 becomes an empty entry so that c:G keeps its place. Without a leading number, or
    // without Count, the list is empty. The twenty-digit count exceeds 64 bits and must yield just
    // the entry that exists, not a huge list.
    const std::vector<Case> cases = {
        {"[Contacts]\nCount=2\nNickname1=a:G\nNickname2=b:G\nNickname3=c:G\n", {"a:G", "b:G"}},
        {"[Contacts]\nCount=3 entries\nNickname1=a:G\nNickname3=c:G\n", {"a:G", "", "c:G"}},
        {"[Contacts]\nCount=none\nNickname1=a:G\n", {}},
        {"[Contacts]\nNickname1=a:G\n", {}},
        {"[Contacts]\nCount=99999999999999999999\nNickname1=a:G\n", {"a:G"}},
    };
    for (const Case& c : cases) {
        const QString path = storePath(QStringLiteral("list"));
        QFile::remove(path);
        putFile(path, c.file);
        SettingsStore s(path);
        EXPECT_EQ(s.readList(QStringLiteral("Contacts"), QStringLiteral("Nickname")), c.expect) << c.file.constData();
    }
}

TEST(SettingsStore, DeletingASectionRemovesItAndAnAbsentOneIsNoError) {
    SettingsStore s(storePath());
    s.write(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("10"));
    s.write(QStringLiteral("General"), QStringLiteral("Nickname"), QStringLiteral("bob"));
    // Deletes under another case than the section was written with; the next call names a section
    // that was not there and must change nothing.
    s.deleteSection(QStringLiteral("SETTINGS"));
    s.deleteSection(QStringLiteral("NoSuchSection"));
    EXPECT_FALSE(s.contains(QStringLiteral("Settings"), QStringLiteral("MainLeft")));
    EXPECT_EQ(s.sections(), QStringList{QStringLiteral("General")});
    // Written again after the delete, the section takes the new spelling.
    s.write(QStringLiteral("settings"), QStringLiteral("MainLeft"), QStringLiteral("20"));
    // QStringList::contains compares with case by default, so this passes only if the old spelling
    // Settings was forgotten along with the section.
    EXPECT_TRUE(s.sections().contains(QStringLiteral("settings")));
}

TEST(SettingsStore, DamagedFileGivesDefaultsAndIsKeptUntilTheUserSaves) {
    struct Case {
        const char* what;
        QByteArray bytes;
        SettingsStore::State state;
    };
    // The first case passes its length of 5 because the text starts with a zero byte, which would
    // end a C string at once.
    const std::vector<Case> cases = {
        {"binary junk", QByteArray("\x00\x01\x02\xff\xfe", 5), SettingsStore::State::Corrupt},
        {"not UTF-8", "[General]\nNickname=\xff\xfe\n", SettingsStore::State::Corrupt},
        {"a stray line", "[General]\nNickname=bob\nthis is not a setting\n", SettingsStore::State::Corrupt},
        {"value before a section", "Nickname=bob\n[General]\n", SettingsStore::State::Corrupt},
        {"open section header", "[General\nNickname=bob\n", SettingsStore::State::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = storePath(QStringLiteral("damaged"));
        // Each case starts without the cfg folder, so nothing the previous case left there can
        // affect it.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        putFile(path, c.bytes);
        {
            SettingsStore s(path);
            EXPECT_EQ(s.state(), c.state);
            EXPECT_FALSE(s.problem().isEmpty());
            // Three of the files contain a well-formed Nickname=bob, yet the default is expected:
            // a damaged file gives none of its values, not just the readable ones.
            EXPECT_EQ(s.read(QStringLiteral("General"), QStringLiteral("Nickname"), QStringLiteral("Guest")),
                      QStringLiteral("Guest"));
            // Writes work for the run but do not reach the file.
            s.write(QStringLiteral("Settings"), QStringLiteral("Status"), QStringLiteral("A"));
            EXPECT_EQ(s.read(QStringLiteral("Settings"), QStringLiteral("Status"), QString()), QStringLiteral("A"));
            EXPECT_FALSE(s.sync());
        }
        // The store is gone by now, so this also shows that its destructor left the damaged file
        // alone.
        EXPECT_EQ(fileBytes(path), c.bytes);
        // A new store meets the same damage again, and the Status value above was lost with the
        // first store.
        SettingsStore s(path);
        s.write(QStringLiteral("General"), QStringLiteral("ServerName"), QStringLiteral("irc.example.org"));
        ASSERT_TRUE(s.saveReplacingDamaged()) << s.problem().toStdString();
        EXPECT_EQ(s.state(), SettingsStore::State::Ok);
        // The damaged bytes must survive unchanged under the new path, so that the user can still
        // recover something by hand.
        EXPECT_EQ(fileBytes(s.movedAsidePath()), c.bytes);
        SettingsStore reread(path);
        EXPECT_EQ(reread.state(), SettingsStore::State::Ok);
        EXPECT_EQ(reread.read(QStringLiteral("General"), QStringLiteral("ServerName"), QString()),
                  QStringLiteral("irc.example.org"));
    }
}

TEST(SettingsStore, UnreadableFileGivesDefaultsAndIsNotReplaced) {
    const QString path = storePath(QStringLiteral("folder"));
    // Opening a folder as a file fails for every user, root included, whereas removing read
    // permission would not stop root.
    QDir().mkpath(path); // a folder where the file should be
    QDir().mkpath(path + QStringLiteral("/inside"));
    {
        SettingsStore s(path);
        EXPECT_EQ(s.state(), SettingsStore::State::Unreadable);
        EXPECT_EQ(s.read(QStringLiteral("Display"), QStringLiteral("FontSize"), QStringLiteral("1")),
                  QStringLiteral("1"));
        s.write(QStringLiteral("Display"), QStringLiteral("FontSize"), QStringLiteral("2"));
        EXPECT_EQ(s.read(QStringLiteral("Display"), QStringLiteral("FontSize"), QStringLiteral("1")),
                  QStringLiteral("2"));
    }
    // Checked after the store has been destroyed, so a save attempted by its destructor would show
    // here.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/inside")));
}

TEST(SettingsStore, FileAndFolderAreTheUsersOwn) {
    // The file holds channel keys and the accepted certificate: like a per-user registry key,
    // nobody else may read it, whatever the umask.
    const mode_t old = ::umask(022);
    // Under the umask 022 just set, an ordinary new file would get 0644 and a folder 0755, so the
    // 0600 and 0700 below must come from the store.
    const QString path = storePath(QStringLiteral("private/store"));
    auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    {
        SettingsStore s(path);
        ASSERT_TRUE(s.write(QStringLiteral("General"), QStringLiteral("AutoJoin"), QStringLiteral("#a key")));
        // The file has to exist with its private mode before sync() is called, so the channel key
        // does not go into a file that others can read.
        EXPECT_EQ(modeOf(path), 0600) << "before the first sync";
        ASSERT_TRUE(s.sync());
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
        // A new key is needed here, because an unchanged value would not cause the file to be
        // rewritten.
        ASSERT_TRUE(s.write(QStringLiteral("General"), QStringLiteral("Port"), QStringLiteral("6667")));
        ASSERT_TRUE(s.sync());
        EXPECT_EQ(modeOf(path), 0600) << "kept when the file is rewritten";
    }
    // An older file readable by others is made private when the store opens it.
    const QString older = storePath(QStringLiteral("older"));
    putFile(older, "[General]\nPort=6667\n");
    ASSERT_TRUE(QFile::setPermissions(older, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ReadOther));
    {
        SettingsStore s(older);
        EXPECT_EQ(s.read(QStringLiteral("General"), QStringLiteral("Port"), QString()), QStringLiteral("6667"));
        // No write or sync has happened on this store, so opening it must have tightened the mode.
        EXPECT_EQ(modeOf(older), 0600);
    }
    ::umask(old);
}
