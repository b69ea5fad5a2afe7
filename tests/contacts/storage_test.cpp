// Contact storage: what a save writes to the settings and Contacts.dat, what a start reads back,
// and that a killed program or a failed save loses nothing.
#include "tests/contacts/fakehost.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zz;
using zztest::FakeContactHost;

namespace {

// Each test saves through one ContactListModel and then reads the result back by two independent
// ways: onDisk and readWholeFile look at the files themselves, and restart loads them into a
// second model. The settings store, State() and AppSettings are global, so SetUp and TearDown
// clear them around each test. Contacts.dat and the history files live in a temporary directory of
// the test's own, reached through AppSettings.LogPath.
class StorageTest : public ::testing::Test {
protected:
    // The store is closed before its file is removed, so values of an earlier test cannot come
    // back from an open store. The model is built last because it works on the global state
    // prepared above it. A failed ASSERT here keeps the test body from running, but TearDown still
    // runs with an empty model pointer.
    void SetUp() override {
        CloseSettingsStore();
        ResetProgramState();
        QFile::remove(settingsPath());
        AppSettings = AppSettingsRecord();
        ASSERT_TRUE(logs.isValid());
        // The slash at the end is needed: datPath and the history file names are appended to
        // LogPath directly.
        AppSettings.LogPath = logs.path() + u'/';
        WriteSetting(QStringLiteral("Logging"), QStringLiteral("LogPath"), AppSettings.LogPath);
        model = std::make_unique<ContactListModel>(&host);
        model->Start();
    }
    void TearDown() override {
        // The model goes first, while the store and the program state it worked with are still
        // there.
        model.reset();
        CloseSettingsStore();
        ResetProgramState();
    }
    static QString settingsPath() { return platform::SettingsStore::defaultFilePath(QStringLiteral("VarnelIRC Zuriziziz")); }
    // A value as the file on disk holds it, read by a store of its own.
    static QString onDisk(const char* section, const char* key) {
        // The default "<absent>" tells a key that is missing from one stored with an empty value,
        // which a plain empty default could not.
        platform::SettingsStore store(settingsPath());
        return store.read(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<absent>"));
    }
    QString datPath() const { return AppSettings.LogPath + QStringLiteral("Contacts.dat"); }
    // What the next start reads, into a fresh list.
    std::unique_ptr<ContactListModel> restart(bool* found = nullptr) {
        // Closing the store first makes the fresh list read the file instead of values still held
        // in memory. AppSettings is left alone, so the new list looks for Contacts.dat in the same
        // directory, and the old model stays alive beside the new one.
        CloseSettingsStore();
        auto fresh = std::make_unique<ContactListModel>(&host);
        fresh->Start();
        const bool f = fresh->LoadContacts();
        if (found) *found = f;
        return fresh;
    }
    // Gives the rows as "nickname:group" in table order. Dynamic rows are included, so an exact
    // comparison after a restart also shows that none of them was stored.
    static QStringList contacts(const ContactListModel& m) {
        QStringList list;
        m.GetContactList(list, true);
        return list;
    }
    void writeSettings(QList<QPair<QString, QString>> values) {
        // Qt keeps settings files it has read and reads one again only when its size or time
        // changed: each file written here has a size of its own.
        static int writes = 0;
        // The third call in the process, for example, stores "xxx". The counter is static so that
        // it goes on growing from one test to the next, since they all write the same path.
        values.append({QStringLiteral("Test/Pad"), QString(++writes, u'x')});
        values.append({QStringLiteral("Logging/LogPath"), AppSettings.LogPath});
        // An open store could still write its own values over the file, so it is closed before the
        // text is replaced. The new text replaces the whole file: writeSettings({}) leaves no
        // contact in it, which forces the next load to use Contacts.dat.
        CloseSettingsStore();
        QDir().mkpath(QFileInfo(settingsPath()).path());
        ASSERT_TRUE(zztest::writeWholeFile(settingsPath(), platform::formatSettingsText(values)));
    }

    QTemporaryDir logs{zztest::tempHome() + QStringLiteral("/logs-XXXXXX")};
    // The model keeps a pointer to the host, so the host is declared before it and outlives it.
    FakeContactHost host;
    std::unique_ptr<ContactListModel> model;
};

// The rows alternate between saved and dynamic, so that table positions and stored numbers differ:
// kim is the fifth row but must be stored as Nickname3, without gaps for the two dynamic rows.
TEST_F(StorageTest, SavedRowsInTableOrderAndARestartBringsBackOrderGroupsAndViews) {
    model->AddUser(QStringLiteral("zed:Work"), true, true);
    model->AddUser(QStringLiteral("stranger"), true, false);
    model->AddUser(QStringLiteral("amy"), true, true);
    model->AddUser(QStringLiteral("other"), true, false);
    model->AddUser(QStringLiteral("kim:Lab"), true, true);
    model->Expand(QStringLiteral("Lab"));
    model->setShowInGroups(true);
    model->setShowOnline(true);
    model->SaveContacts();

    EXPECT_EQ(onDisk("Contacts", "Count"), QStringLiteral("3"));
    EXPECT_EQ(onDisk("Contacts", "Nickname1"), QStringLiteral("zed:Work"));
    EXPECT_EQ(onDisk("Contacts", "Nickname2"), QStringLiteral("amy:General")) << "no group is General";
    EXPECT_EQ(onDisk("Contacts", "Nickname3"), QStringLiteral("kim:Lab"));
    EXPECT_EQ(onDisk("Contacts", "Nickname4"), QStringLiteral("<absent>"));
    // ShowAll is stored as the opposite of ShowOnline: switching the online-only view on writes 0.
    EXPECT_EQ(onDisk("General", "ShowAll"), QStringLiteral("0"));
    EXPECT_EQ(onDisk("General", "ShowGroups"), QStringLiteral("1"));
    EXPECT_EQ(zztest::readWholeFile(datPath()), QByteArray("zed:Work\r\namy:General\r\nkim:Lab\r\n\r\n"))
        << "the copy ends with an empty line; dynamic rows are nowhere";

    bool found = false;
    auto back = restart(&found);
    EXPECT_TRUE(found);
    EXPECT_EQ(contacts(*back),
              (QStringList{QStringLiteral("zed:Work"), QStringLiteral("amy:General"), QStringLiteral("kim:Lab")}));
    EXPECT_TRUE(back->GetStatic(QStringLiteral("amy")));
    EXPECT_TRUE(back->IsGroupExpanded(QStringLiteral("Lab")));
    // Lab was expanded by hand. General was expanded when amy was added without a group, and Work
    // stayed collapsed because adding to a named group does not expand it.
    EXPECT_TRUE(back->IsGroupExpanded(QStringLiteral("General")));
    EXPECT_FALSE(back->IsGroupExpanded(QStringLiteral("Work")));
    EXPECT_TRUE(back->ShowInGroups());
    EXPECT_TRUE(back->ShowOnline());

    // A second save of a shorter list leaves no stale value behind.
    back->DeleteUser(QStringLiteral("zed"));
    // Without zed, amy moves from number 2 to 1 and kim from 3 to 2. The old Nickname3 must be
    // removed from the file, not just left beyond the new Count.
    back->SaveContacts();
    EXPECT_EQ(onDisk("Contacts", "Count"), QStringLiteral("2"));
    EXPECT_EQ(onDisk("Contacts", "Nickname3"), QStringLiteral("<absent>"));
    EXPECT_EQ(contacts(*restart()), (QStringList{QStringLiteral("amy:General"), QStringLiteral("kim:Lab")}));
}

// AddUser takes only the text between two colons as the group, so "bob:Team: Night shift" passed
// to it unchanged would end up in "Team". A load therefore has to split at the first colon alone
// and keep the rest as the group, in the settings and in the copy alike.
TEST_F(StorageTest, AGroupNameWithAColonSurvivesAReload) {
    model->AddUser(QStringLiteral("bob:Team"), true, true);
    // Renaming a group header takes any text.
    model->setShowInGroups(true);
    model->Refresh(false);
    // Headers are numbered from 1, which leaves 0 free to mean that no header was found.
    int header = 0;
    for (int k = 1; k <= model->HeaderCount(); ++k)
        if (model->Header(k)->Group == QLatin1String("Team")) header = k;
    ASSERT_NE(header, 0);
    model->HeaderRename(header, QStringLiteral("Team: Night shift"));
    model->SaveContacts();
    EXPECT_EQ(contacts(*restart()), QStringList{QStringLiteral("bob:Team: Night shift")});

    // The same from the copy in Contacts.dat.
    writeSettings({});
    auto back = restart();
    EXPECT_EQ(contacts(*back), QStringList{QStringLiteral("bob:Team: Night shift")});
    EXPECT_TRUE(back->Groups.contains(QStringLiteral("Team: Night shift")));
}

// A load turns to Contacts.dat when the settings hold no contact. If saving an empty list left the
// old copy alone, bob would return at the next start, so the file has to be emptied.
TEST_F(StorageTest, SavingAnEmptyListEmptiesTheCopySoDeletedContactsStayDeleted) {
    model->AddUser(QStringLiteral("bob"), true, true);
    model->SaveContacts();
    ASSERT_FALSE(zztest::readWholeFile(datPath()).isEmpty());
    model->DeleteUser(QStringLiteral("bob"));
    // The dynamic row keeps the table itself from being empty: what counts is that no saved
    // contact is left.
    model->AddUser(QStringLiteral("stranger"), true, false);
    model->SaveContacts();
    EXPECT_EQ(onDisk("Contacts", "Count"), QStringLiteral("0"));
    EXPECT_TRUE(QFile::exists(datPath()));
    EXPECT_TRUE(zztest::readWholeFile(datPath()).isEmpty());
    // Starts as true so that the false expected below must come from the load.
    bool found = true;
    EXPECT_TRUE(contacts(*restart(&found)).isEmpty());
    EXPECT_FALSE(found);

    // With no copy at all, an empty save makes none.
    QFile::remove(datPath());
    restart()->SaveContacts();
    EXPECT_FALSE(QFile::exists(datPath()));
}

// The two sources follow different rules. In the settings "carol/Work/Lab" is split at the
// slashes, but a colon takes precedence, so "dave:Home/Lab" keeps its slash in the group. In the
// copy "bob/x" is a nickname as a whole and lands in General. The copy is read only if the
// settings yield no stored value: "x:Y" is ignored beside ann and ben, and alice beside the
// refused NickServ, while an empty Nickname1 or the Count "lots" lets the copy in.
TEST_F(StorageTest, ReadingTheStoredFormsAndTheCopy) {
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> settings;
        QByteArray dat; // nullptr-like: no file when empty
        QStringList expect;
        bool found;
    } cases[] = {
        {"the older \"/\" form: nickname, then the group up to the next \"/\"",
         {{"Contacts/Count", "2"}, {"Contacts/Nickname1", "carol/Work/Lab"}, {"Contacts/Nickname2", "dave:Home/Lab"}},
         "", {"carol:Work", "dave:Home/Lab"}, true},
        {"Count beyond the values: the missing ones are skipped",
         {{"Contacts/Count", "9"}, {"Contacts/Nickname2", "ann"}, {"Contacts/Nickname7", "ben:X"}},
         "x:Y\r\n", {"ann:General", "ben:X"}, true},
        {"values past Count and with leading zeros are not read",
         {{"Contacts/Count", "1"}, {"Contacts/Nickname1", "ann"}, {"Contacts/Nickname2", "ben"},
          {"Contacts/Nickname01", "cat"}},
         "", {"ann:General"}, true},
        {"a damaged Count of billions reads what is there, at once",
         {{"Contacts/Count", "2000000000"}, {"Contacts/Nickname3", "ann"}}, "", {"ann:General"}, true},
        {"no contact in the settings: the copy, CR LF and LF alike, the unfinished last line dropped",
         {{"Contacts/Count", "2"}, {"Contacts/Nickname1", ""}}, "alice:Friends\r\nbob/x\n\r\ncarl:Work",
         {"alice:Friends", "bob/x:General"}, true},
        {"a Count that is no number", {{"Contacts/Count", "lots"}}, "alice\n", {"alice:General"}, true},
        {"nothing anywhere", {}, "", {}, false},
        {"refused names are dropped but still count as stored",
         {{"Contacts/Count", "1"}, {"Contacts/Nickname1", "NickServ:Bots"}}, "alice\n", {}, true},
    };
    for (const Case& c : cases) {
        // The copy of the previous case must go, or a case meant to have no file would load its
        // contacts.
        QFile::remove(datPath());
        if (!c.dat.isEmpty()) {
            ASSERT_TRUE(zztest::writeWholeFile(datPath(), c.dat));
        }
        writeSettings(c.settings);
        bool found = false;
        auto back = restart(&found);
        EXPECT_EQ(contacts(*back), c.expect) << c.what;
        EXPECT_EQ(found, c.found) << c.what;
    }
}

// "true" in either case and "1" switch a setting on, while "0", "yes" and "-1" leave it off. The
// defaults differ: without a ShowAll value all contacts are shown, so ShowOnline is false, and
// without a ShowGroups value the list is not grouped. In the last case ShowAll "yes" counts as
// off, which makes ShowOnline true.
TEST_F(StorageTest, ViewSwitchesAndExpandedGroupsAsRead) {
    struct Case {
        const char* showAll;
        const char* showGroups;
        bool showOnline, inGroups;
    } cases[] = {{nullptr, nullptr, false, false}, {"true", "TRUE", false, true}, {"1", "0", false, false},
                 {"0", "1", true, true},          {"yes", "-1", true, false}};
    for (const Case& c : cases) {
        QList<QPair<QString, QString>> s = {{"Contacts/Count", "1"},    {"Contacts/Nickname1", "bob:Work"},
                                            {"Expanded/Count", "3"},     {"Expanded/Expanded1", "Nowhere"},
                                            {"Expanded/Expanded2", "work"}, {"Expanded/Expanded3", ""}};
        // A null pointer leaves the key out of the file entirely, which tests the default and not
        // the reading of an empty value.
        if (c.showAll) s.append({QStringLiteral("General/ShowAll"), QString::fromLatin1(c.showAll)});
        if (c.showGroups) s.append({QStringLiteral("General/ShowGroups"), QString::fromLatin1(c.showGroups)});
        writeSettings(s);
        auto back = restart();
        EXPECT_EQ(back->ShowOnline(), c.showOnline) << (c.showAll ? c.showAll : "none");
        EXPECT_EQ(back->ShowInGroups(), c.inGroups) << (c.showGroups ? c.showGroups : "none");
        // The stored name is "work": expanded groups are matched to the contacts' groups without
        // regard to case.
        EXPECT_TRUE(back->IsGroupExpanded(QStringLiteral("Work")));
        EXPECT_FALSE(back->Groups.contains(QStringLiteral("Nowhere"))) << "a group comes only with its contacts";
        EXPECT_FALSE(back->ExpandedGroups.contains(QStringLiteral("Nowhere")));
    }
}

// A contact has two history files, named by the hex form of the nickname with ".rtf" and "Z.rtf".
// Entries 0 and 1 of the list belong to the saved contact, 2 and 3 to the dynamic one.
TEST_F(StorageTest, WipingTheHistoryOfDynamicRowsOnly) {
    model->AddUser(QStringLiteral("saved"), true, true);
    model->AddUser(QStringLiteral("passer"), true, false);
    const QStringList files = {TextToHex(QStringLiteral("saved")) + QStringLiteral(".rtf"),
                               TextToHex(QStringLiteral("saved")) + QStringLiteral("Z.rtf"),
                               TextToHex(QStringLiteral("passer")) + QStringLiteral(".rtf"),
                               TextToHex(QStringLiteral("passer")) + QStringLiteral("Z.rtf")};
    for (const QString& f : files)
        ASSERT_TRUE(zztest::writeWholeFile(AppSettings.LogPath + f, "{\\rtf1}"));
    model->SaveContacts();
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(AppSettings.LogPath + f)) << "a plain save deletes nothing: " << f.toStdString();
    // The argument true makes the save delete the history of dynamic rows as well. The saved
    // contact's files must survive the same call.
    model->SaveContacts(true);
    EXPECT_TRUE(QFile::exists(AppSettings.LogPath + files[0]));
    EXPECT_TRUE(QFile::exists(AppSettings.LogPath + files[1]));
    EXPECT_FALSE(QFile::exists(AppSettings.LogPath + files[2]));
    EXPECT_FALSE(QFile::exists(AppSettings.LogPath + files[3]));
}

// Runs body in a child process, which then ends as body leaves it (killed, or exiting).
template <class Body> int inChild(Body body) {
    // The child works on its own copy of the model and the globals, so its changes in memory do
    // not reach the parent. Only what it writes to files does.
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // Unlike a return, _exit does not let the child run on into the rest of the test, where
        // its fixture would remove the temporary directory the parent still needs.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw wait status, to be taken apart with WIFEXITED, WIFSIGNALED and WTERMSIG.
    return status;
}

// SIGKILL cannot be caught, so no destructor or later flush can help: SaveContacts must have
// handed both files to the system by the time it returns.
TEST_F(StorageTest, AProgramKilledRightAfterASaveLosesNothing) {
    model->AddUser(QStringLiteral("old"), true, true);
    model->SaveContacts();
    const int status = inChild([&] {
        model->AddUser(QStringLiteral("added:Friends"), true, true);
        model->SaveContacts();
        raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The parent's own model knows only "old", so "added" can come from nowhere but the child's
    // files.
    EXPECT_EQ(contacts(*restart()), (QStringList{QStringLiteral("old:General"), QStringLiteral("added:Friends")}));
    writeSettings({});
    EXPECT_EQ(contacts(*restart()), (QStringList{QStringLiteral("old:General"), QStringLiteral("added:Friends")}))
        << "and the copy holds them too";
}

TEST_F(StorageTest, AFailedSaveKeepsThePreviousFilesWhole) {
    model->AddUser(QStringLiteral("ann:Work"), true, true);
    model->AddUser(QStringLiteral("ben"), true, true);
    model->SaveContacts();
    const QByteArray settingsBefore = zztest::readWholeFile(settingsPath());
    const QByteArray datBefore = zztest::readWholeFile(datPath());
    ASSERT_FALSE(settingsBefore.isEmpty());
    const int status = inChild([&] {
        // No file may grow past a few bytes: every write of the save fails part way.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 16 bytes returns an error instead of killing the
        // child. The limit holds for the child alone, so the parent can still write normally.
        const rlimit small{16, 16};
        setrlimit(RLIMIT_FSIZE, &small);
        // Even the shortest line, "new0:Crowd" with its line end, takes 12 bytes, so the second
        // one already passes the limit.
        for (int i = 0; i < 200; ++i)
            model->AddUser(QStringLiteral("new%1:Crowd").arg(i), true, true);
        model->SaveContacts();
        // Closing inside the child makes any settings still waiting to be written fail under the
        // limit too.
        CloseSettingsStore();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(zztest::readWholeFile(settingsPath()), settingsBefore);
    EXPECT_EQ(zztest::readWholeFile(datPath()), datBefore);
    EXPECT_EQ(contacts(*restart()), (QStringList{QStringLiteral("ann:Work"), QStringLiteral("ben:General")}));
    // Hidden files are listed as well, because a temporary file may have a name starting with a
    // dot.
    const QStringList left = QDir(logs.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("Contacts.dat")}) << "no half-written file is left beside it";
}

} // namespace
