// The contact table and its operations: which names get a row, in which group, and the lines each
// operation sends to the server.
#include "tests/contacts/fakehost.h"
#include "tests/support/testenv.h"
#include "zuriziziz/core/address.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zz;
using zztest::FakeContactHost;

namespace {

// The tests call the model directly, without a server: the fake host collects the lines the model
// sends in host.sent and its messages in host.boxes. Whether a contact is watched or polled
// depends on the global State().WatchCount, which watchRoom sets before the call under test. Tests
// with a table of cases call SetUp again for each case, so that no row, line or count carries
// over.
class TableTest : public ::testing::Test {
protected:
    // The host is assigned in place, so its address stays the same for the model that points to
    // it. The new model is made last, after the state and settings are back to their defaults.
    void SetUp() override {
        ResetProgramState();
        host = FakeContactHost();
        AppSettings = AppSettingsRecord();
        model = std::make_unique<ContactListModel>(&host);
    }
    void TearDown() override { ResetProgramState(); }
    // A saved contact is watched while Count is below Limit. A Limit of 0 means there is no watch
    // list to use, and the contact is polled with ISON instead.
    void watchRoom(int count, int limit) {
        State().WatchCount.Count = count;
        State().WatchCount.Limit = limit;
    }

    FakeContactHost host;
    std::unique_ptr<ContactListModel> model;
};

// Saved names are asked for at once, by WATCH or by ISON, while dynamic ones send nothing when
// added. A slash makes a name an identity: "ann/example.com" gets a row in spite of its dot, but
// "some.host" is taken for a server and refused.
TEST_F(TableTest, AddUserCasesAndTheLinesTheySend) {
    struct Case {
        const char* what;
        const char* name;
        bool saved;
        int watchLimit; // the watch count is 0
        QByteArrayList lines;
        const char* nick; // the row made, or nullptr
        const char* group;
    } cases[] = {
        {"saved, no watch limit yet: polled", "bob", true, 0, {"ISON bob"}, "bob", "General"},
        {"saved with room on the watch list", "bob:Work", true, 5, {"WATCH +bob"}, "bob", "Work"},
        {"a user/domain identity is watched with ++", "ann/example.com", true, 5, {"WATCH ++ann/example.com"},
         "ann/example.com", "General"},
        {"a dynamic identity is never polled", "ann/example.com", false, 5, {}, "ann/example.com", "General"},
        {"a dynamic row is polled at the next sweep, never watched", "carl", false, 5, {}, "carl", "General"},
        {"two colons: the group between them", "dave:Home:Lab", true, 0, {"ISON dave"}, "dave", "Home"},
        {"services are refused", "NickServ", true, 5, {}, nullptr, nullptr},
        {"SYSTEM in any case", "system", false, 5, {}, nullptr, nullptr},
        {"the own nickname in other case", "JANE", true, 5, {}, nullptr, nullptr},
        {"the server's name", "IRC.Example.NET", true, 5, {}, nullptr, nullptr},
        {"a dot without a slash is a server", "some.host", false, 5, {}, nullptr, nullptr},
        {"an ignored mask", "eve", true, 5, {}, nullptr, nullptr},
        {"an empty nickname part", ":Work", true, 5, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set after SetUp, which clears the program state. Only the "eve" case matches this mask.
        State().IgnoreMaskList = {"eve!*@*"};
        watchRoom(0, c.watchLimit);
        model->AddUser(QString::fromLatin1(c.name), false, c.saved);
        EXPECT_EQ(host.sent, c.lines) << c.what;
        host.sent.clear();
        if (!c.nick) {
            // The table starts with one blank entry, so a refused name leaves the size at 1 with
            // no contact behind that entry.
            EXPECT_EQ(model->TableSize(), 1) << c.what;
            EXPECT_EQ(model->Contact(1), nullptr) << c.what;
            EXPECT_TRUE(model->NoUsersVisible) << c.what;
            continue;
        }
        const IRCContact* row = model->Contact(QString::fromLatin1(c.nick));
        ASSERT_NE(row, nullptr) << c.what;
        EXPECT_EQ(model->Entry(1).Group, QString::fromLatin1(c.group)) << c.what;
        EXPECT_EQ(row->StaticContact, c.saved) << c.what;
        // A row is in watch mode exactly when the line sent was a WATCH; after ISON, or when
        // nothing was sent, it is not.
        EXPECT_EQ(row->WatchMode(), !c.lines.isEmpty() && c.lines[0].startsWith("WATCH")) << c.what;
        EXPECT_FALSE(model->NoUsersVisible) << c.what;
        // This fixture does not call Start, yet all three timers must be running once there is a
        // row.
        EXPECT_TRUE(model->Timer.isActive() && model->TimerIson.isActive() && model->TimerAway.isActive()) << c.what;
    }
}

// Follows one table through several additions and a deletion. The entries become bob 1, carl 2 and
// dave 3; bob is then deleted and returns as 4, and the later checks depend on these numbers.
TEST_F(TableTest, GroupsAndTheTableGrowOnlyAsTheRulesSay) {
    model->AddUser(QStringLiteral("bob:Work"), true, true);
    EXPECT_EQ(model->TableSize(), 1) << "the first row takes the blank entry";
    model->AddUser(QStringLiteral("BOB:Home"), true, true);
    EXPECT_EQ(model->TableSize(), 1) << "the same name in other case adds no row";
    EXPECT_EQ(model->Entry(1).Group, QStringLiteral("Work"));
    EXPECT_EQ(model->Groups, (QStringList{QStringLiteral("Work"), QStringLiteral("Home")}))
        << "but its group is kept";
    EXPECT_TRUE(model->ExpandedGroups.isEmpty()) << "a named group is not expanded by adding";
    model->AddUser(QStringLiteral("carl"), true, false);
    EXPECT_EQ(model->Groups.size(), 2) << "a dynamic row without group adds no General";
    model->AddUser(QStringLiteral("dave"), true, true);
    EXPECT_TRUE(model->Groups.contains(QStringLiteral("General")));
    EXPECT_TRUE(model->ExpandedGroups.contains(QStringLiteral("General")));
    EXPECT_EQ(model->TableSize(), 3);

    // Deleting leaves a blank entry; the same name comes back at the end.
    model->DeleteUser(QStringLiteral("bob"));
    // Deleting clears the name but keeps the entry and its group, so the entries after it keep
    // their numbers.
    EXPECT_TRUE(model->Entry(1).Nickname.isEmpty());
    EXPECT_EQ(model->Entry(1).Group, QStringLiteral("Work"));
    EXPECT_EQ(model->Entry(1).RowIndexCopy, 0);
    model->AddUser(QStringLiteral("bob"), true, true);
    // The blank entry 1 is not reused while the table can still grow.
    EXPECT_EQ(model->FindContact(QStringLiteral("Bob")), 4);
    EXPECT_EQ(model->RowCount(), 4);

    QStringList list;
    model->GetContactList(list, true);
    // bob was added again without a group and is now in General: the Work left in his old entry is
    // not carried over.
    EXPECT_EQ(list, (QStringList{QStringLiteral("carl:General"), QStringLiteral("dave:General"),
                                 QStringLiteral("bob:General")}))
        << "dynamic rows too, in table order";
    EXPECT_TRUE(model->IsInList(QStringLiteral("CARL")));
    // With true as the second argument only saved contacts count, so carl's dynamic row is not
    // enough.
    EXPECT_FALSE(model->IsInList(QStringLiteral("carl"), true));
    EXPECT_FALSE(model->GetStatic(QStringLiteral("carl")));
    EXPECT_TRUE(model->GetStatic(QStringLiteral("dave")));

    // Expanding a name that is not among the groups is ignored, while a known group is found in
    // any case.
    model->Expand(QStringLiteral("Nowhere"));
    EXPECT_FALSE(model->ExpandedGroups.contains(QStringLiteral("Nowhere")));
    model->Expand(QStringLiteral("work"));
    EXPECT_TRUE(model->IsGroupExpanded(QStringLiteral("Work")));

    // The counter shows whether the list was laid out again: not at all for a move into the same
    // group, and exactly once for a real move.
    const int passes = model->LayoutPasses();
    model->MoveGroup(QStringLiteral("dave"), QStringLiteral("general"));
    EXPECT_EQ(model->LayoutPasses(), passes) << "its own group in other case changes nothing";
    model->MoveGroup(QStringLiteral("dave"), QStringLiteral("Work"));
    EXPECT_EQ(model->Entry(3).Group, QStringLiteral("Work"));
    EXPECT_EQ(model->LayoutPasses(), passes + 1);
}

// The line sent uses the name as the row stores it, not as the caller wrote it: deleting "BOB"
// sends "WATCH -bob". The history files go even for a name without a row, as the "nobody" case
// shows.
TEST_F(TableTest, DeleteUserSendsTheWatchLineDropsEventsAndHistoryFiles) {
    const QString logs = zztest::tempHome() + QStringLiteral("/logs/");
    QDir().mkpath(logs);
    AppSettings.LogPath = logs;
    auto touch = [&](const QString& name) {
        QFile f(logs + name);
        f.open(QIODevice::WriteOnly);
    };
    struct Case {
        const char* what;
        const char* add;
        bool watched;
        const char* del;
        QByteArrayList lines;
    } cases[] = {
        {"a watched contact", "bob", true, "BOB", {"WATCH -bob"}},
        {"an identity: the stored form after --", "Ann/Example.com", true, "ann/example.com",
         {"WATCH --Ann/Example.com"}},
        {"an unwatched contact sends nothing", "carl", false, "carl", {}},
        {"a name without a row", nullptr, false, "nobody", {}},
    };
    for (const Case& c : cases) {
        SetUp();
        AppSettings.LogPath = logs;
        watchRoom(0, c.watched ? 5 : 0);
        if (c.add) {
            model->AddUser(QString::fromLatin1(c.add), true, true);
            // Leaves an unanswered event behind, so the empty queue checked below proves that the
            // deletion dropped it.
            model->AddEvent(QString::fromLatin1(c.add), QString::fromLatin1(c.add) + QStringLiteral(" PRIVMSG jane :hi"));
        }
        // Forgets the lines sent while adding, so that only those of the deletion are compared.
        host.sent.clear();
        // The file names are made from the name as passed to DeleteUser, which may differ in case
        // from the row.
        const QString hex = TextToHex(QString::fromLatin1(c.del));
        touch(hex + QStringLiteral(".rtf"));
        touch(hex + QStringLiteral("Z.rtf"));
        model->DeleteUser(QString::fromLatin1(c.del));
        EXPECT_EQ(host.sent, c.lines) << c.what;
        EXPECT_FALSE(QFile::exists(logs + hex + QStringLiteral(".rtf"))) << c.what;
        EXPECT_FALSE(QFile::exists(logs + hex + QStringLiteral("Z.rtf"))) << c.what;
        EXPECT_TRUE(State().UnansweredEvents.isEmpty()) << c.what;
        EXPECT_EQ(State().WatchCount.Count, 0) << c.what;
        EXPECT_TRUE(model->NoUsersVisible) << c.what;
        EXPECT_FALSE(model->IsInList(QString::fromLatin1(c.del))) << c.what;
    }
}

// Changing between dynamic and saved must also move the contact on or off the watch list. The
// result is false only when a contact becomes saved but finds the watch list full: it is still
// saved, and polled by ISON instead.
TEST_F(TableTest, UpdateStaticCasesAndTheLinesTheySend) {
    struct Case {
        const char* what;
        bool startSaved;
        int count, limit;
        bool changeTo;
        QByteArrayList lines;
        bool watchedAfter;
        bool result;
    } cases[] = {
        {"dynamic to saved with room", false, 0, 5, true, {"WATCH +bob"}, true, true},
        {"saved to saved: nothing sent", true, 0, 0, true, {}, true, true},
        {"saved and watched to dynamic, watch list full", true, 5, 5, false, {"WATCH -bob"}, false, true},
        {"dynamic to saved with the watch list full: polled and reported", false, 5, 5, true, {"ISON bob"}, false,
         false},
        {"dynamic to dynamic", false, 0, 5, false, {}, false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        // A contact that starts as saved gets room here, so it is already watched before the
        // change.
        watchRoom(0, c.startSaved ? 5 : 0);
        model->AddUser(QStringLiteral("bob:Work"), true, c.startSaved);
        // A count of 0 in the case keeps the current count, and any other value replaces it. For
        // the watched contact with the count 5, the current 1 becomes 1 + (5 - 1) = 5, a full list
        // that includes bob himself.
        watchRoom(State().WatchCount.Count + (c.count ? c.count - State().WatchCount.Count : 0), c.limit);
        host.sent.clear();
        // Cleared so that finding Work expanded afterwards can only be the work of UpdateStatic,
        // which expands the group whenever the contact is to be saved.
        model->ExpandedGroups.clear();
        EXPECT_EQ(model->UpdateStatic(QStringLiteral("BOB"), c.changeTo), c.result) << c.what;
        EXPECT_EQ(host.sent, c.lines) << c.what;
        const IRCContact* row = model->Contact(QStringLiteral("bob"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->StaticContact, c.changeTo) << c.what;
        EXPECT_EQ(row->WatchMode(), c.watchedAfter) << c.what;
        EXPECT_EQ(model->ExpandedGroups.contains(QStringLiteral("Work")), c.changeTo) << c.what;
    }
}

TEST_F(TableTest, UpdateStaticOfANameWithoutARowAddsItAndAFullTableIsReported) {
    watchRoom(0, 5);
    EXPECT_TRUE(model->UpdateStatic(QStringLiteral("newbie"), true));
    ASSERT_TRUE(model->IsInList(QStringLiteral("newbie"), true));
    EXPECT_EQ(host.sent, QByteArrayList{"WATCH +newbie"});
    // A withdrawn subscription for a name without a row adds nothing.
    EXPECT_TRUE(model->UpdateStatic(QStringLiteral("gone"), false));
    EXPECT_FALSE(model->IsInList(QStringLiteral("gone")));
    // Fill the row numbers: the last free entry is reused, then a full table is reported.
    for (int i = model->RowCount(); i < ContactListModel::MaxRows; ++i)
        model->AddUser(QStringLiteral("u%1").arg(i), true, true);
    // newbie was the only row before the loop, so i ran from 1 to MaxRows - 1 and filled the table
    // exactly.
    EXPECT_EQ(model->RowCount(), ContactListModel::MaxRows);
    // At the maximum the rule changes: the blank entry left by u5 is now taken by "late", because
    // no further entry can be made.
    model->DeleteUser(QStringLiteral("u5"));
    model->AddUser(QStringLiteral("late"), true, true);
    EXPECT_TRUE(model->IsInList(QStringLiteral("late")));
    EXPECT_EQ(model->TableSize(), ContactListModel::MaxRows) << "the table stops growing";
    EXPECT_FALSE(model->UpdateStatic(QStringLiteral("toomany"), true));
    // Exactly one message, so adding "late" raised none.
    ASSERT_EQ(host.boxes.size(), 1);
    EXPECT_EQ(host.boxes[0], QStringLiteral("Cannot add toomany.  The contact list is full."));
}

// The count is shared by all contacts. If setting the same mode twice counted twice, it would
// drift away from the number of watched rows and use up room on the watch list. Here it goes 0, 1,
// 1 and back to 0.
TEST_F(TableTest, WatchModeMovesTheWatchCountOnlyOnChange) {
    model->AddUser(QStringLiteral("bob"), true, false);
    IRCContact* row = model->Contact(1);
    row->setWatchMode(true);
    row->setWatchMode(true);
    EXPECT_EQ(State().WatchCount.Count, 1);
    row->setWatchMode(false);
    EXPECT_EQ(State().WatchCount.Count, 0);
}

} // namespace
