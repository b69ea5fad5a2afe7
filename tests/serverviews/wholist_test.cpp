// The who list: rows, icons, sorting and the per-user menu of the control; the window filled by
// WHO replies through the real socket, its menu commands, and inspircd's answer about a real client.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/serverviews/frmuserlist.h"
#include "zuriziziz/serverviews/ircuserlist.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace zztest;

namespace {

// Checks the who list from the bare control up to a live server. Control tests call IRCUserList
// directly. Window tests send WHO through the main window's connection, feed 352 and 315 lines
// with run(), then look at the frmUserList those replies open. column() gives the cells of one
// column in their current row order, with 0 the nick, 1 user@host, 2 the real name and 3 the
// channel. What a reply or a menu does also depends on zz::State(), so tests set PendingWhoCount
// or OwnUserModes before the step that reads them.
QStringList column(const IRCUserList& l, int c) {
    QStringList out;
    for (int i = 0; i < l.UserCount(); ++i) out << l.model()->row(i).cells[c];
    return out;
}

// A "*" or "a" after the H gives 3, so "G*" is 3 and not 2. Lowercase "g" and an empty string both
// end at 1, the same as "H".
TEST(WhoListControl, FlagsGiveTheirIconsCaseSensitively) {
    struct Case {
        const char* flags;
        int icon;
    };
    for (const Case& c : QList<Case>{{"H", 1}, {"G", 2}, {"H*", 3}, {"G*", 3}, {"Ha", 3}, {"g", 1}, {"h", 1}, {"", 1}})
        EXPECT_EQ(UserIconForFlags(c.flags), c.icon) << c.flags;
}

// Four adds leave three rows: the second "ann" is dropped whole, so her row keeps a@h1 and icon 2.
// The order ignores case, since byte order would put "Bob" before "ann".
TEST(WhoListControl, RowsKeepTheirFirstChannelAndTheirSortedPlace) {
    IRCUserList l;
    // The literal is split because a hex escape takes in every hex digit after it, and the "b" of
    // "bold" would become part of \x02. The control codes are gone from the cell, which reads "Zed
    // bold".
    l.AddUser("carl", "c", "h3", "s", "H", "Zed \x02" "bold\x02", "#b");
    l.AddUser("ann", "a", "h1", "s", "G", "Mia", "*");
    l.AddUser("Bob", "b", "h2", "s", "H*", "Al", "#a");
    l.AddUser("ann", "x", "x", "s", "H", "x", "#z"); // listed already
    EXPECT_EQ(column(l, 0), (QStringList{"ann", "Bob", "carl"})) << "new rows take their place";
    EXPECT_EQ(column(l, 1), (QStringList{"a@h1", "b@h2", "c@h3"}));
    EXPECT_EQ(column(l, 3), (QStringList{"", "#a", "#b"}));
    EXPECT_EQ(l.model()->row(0).icon, 2);
    EXPECT_EQ(l.model()->row(1).icon, 3);
    ASSERT_TRUE(l.SelectUser("ann"));
    EXPECT_EQ(l.SelectedUser(), QByteArray("ann"));
    EXPECT_TRUE(l.SelectedChannel().isEmpty()) << "channel \"*\"";
    ASSERT_TRUE(l.SelectUser("Bob"));
    EXPECT_EQ(l.SelectedChannel(), QByteArray("#a"));
    // Real Name sorts in the current direction, again reverses, Channel keeps the reversed one.
    l.ColumnClick(3);
    EXPECT_EQ(column(l, 2), (QStringList{"Al", "Mia", "Zed bold"}));
    l.ColumnClick(3);
    EXPECT_EQ(column(l, 2), (QStringList{"Zed bold", "Mia", "Al"}));
    // ColumnClick counts columns from 1 while cells count from 0, so click 4 sorts cells[3]. In
    // the reversed order the empty channel comes last.
    l.ColumnClick(4);
    EXPECT_EQ(column(l, 3), (QStringList{"#b", "#a", ""}));
    EXPECT_EQ(l.SelectedUser(), QByteArray("Bob")) << "the selection follows its row";
    // Rows added after a sort go where that sort puts them: with channels descending, #c lands
    // above #b.
    l.AddUser("dan", "d", "h", "s", "H", "", "#c");
    EXPECT_EQ(column(l, 3).first(), QStringLiteral("#c"));
    l.Clear();
    EXPECT_EQ(l.UserCount(), 0);
    EXPECT_TRUE(l.SelectedUser().isEmpty());
}

TEST(WhoListControl, NarrowListsHideTheChannelColumnAndMenuStatesHold) {
    IRCUserList l;
    l.resize(2000, 300);
    l.show();
    EXPECT_GT(l.lstUsers()->columnWidth(3), 0);
    l.resize(200, 300);
    EXPECT_EQ(l.lstUsers()->columnWidth(3), 0);
    EXPECT_LT(l.lstUsers()->columnWidth(2), 200);
    l.setEnmeChat(false);
    EXPECT_FALSE(l.menuItem(QStringLiteral("Chat"))->isEnabled());
    EXPECT_FALSE(l.menuItem(QStringLiteral("ChatSSL"))->isEnabled());
    EXPECT_FALSE(l.mnuSelectChat()->isEnabled());
    // Hiding acts on the submenu's own action and leaves the enabled flags of its items alone,
    // which is why menuFor asks VisaIRCOp() as well.
    l.setVisaIRCOp(false);
    EXPECT_FALSE(l.mnuIRCop()->menuAction()->isVisible());
    // Every item's icon is tagged with its caption.
    EXPECT_GE(l.ImageList2().indexOfKey(QStringLiteral("&Ban / Unban...")), 0);
}

class WhoListTest : public ReplyTest {
protected:
    // The popup hook is static and refers to a local of menuFor, so it is cleared before the base
    // class takes the window down.
    void TearDown() override {
        IRCUserList::PopupForTesting() = nullptr;
        ReplyTest::TearDown();
    }
    // One 352 line per nick, then the closing 315. "tom" becomes user ~tom, nick tom and real name
    // "tom Real", on #one with flag H. The mask appears in the 315 line alone.
    QList<QByteArray> who(const QByteArray& mask, const QList<QByteArray>& nicks) {
        QList<QByteArray> out;
        for (const QByteArray& n : nicks)
            out << fromServer("352 jane #one ~" + n + " host.example irc.fake.test " + n + " H :0 " + n + " Real");
        out << fromServer("315 jane " + mask + " :End of /WHO list.");
        return out;
    }
    // Right-clicks the row and returns the enabled menu words.
    QStringList menuFor(const QByteArray& nick) {
        // Filled by the hook while ListMouseUp runs, so the result depends on the menu being
        // opened before that call returns.
        QStringList enabled;
        IRCUserList::PopupForTesting() = [&](QMenu*) {
            IRCUserList* l = UserListForm()->userList();
            for (const char* w : {"Join", "Message", "File", "Chat", "Voice", "Invite", "SendContacts", "Details",
                                  "Kill", "KLine", "Gag", "FNick", "FJoin", "Add"}) {
                QAction* a = l->menuItem(QString::fromLatin1(w));
                const bool inOp = QStringList{"Kill", "KLine", "Gag", "FNick", "FJoin"}.contains(QString::fromLatin1(w));
                if (a->isEnabled() && (!inOp || l->VisaIRCOp())) enabled << QString::fromLatin1(w);
            }
        };
        // The row is selected first because the menu's states are worked out for the selected
        // user.
        UserListForm()->userList()->SelectUser(nick);
        UserListForm()->ListMouseUp(2);
        return enabled;
    }
};

TEST_F(WhoListTest, AShownReplyFillsTheWindowAndAChannelRefreshIsNotShown) {
    signOn();
    main->IRCChat()->Send("WHO *t*");
    ASSERT_TRUE(server.expectLine(0, exact("WHO *t*")));
    run(who("*t*", {"tom", "tina"}));
    ASSERT_TRUE(UserListFormLoaded());
    EXPECT_TRUE(UserListForm()->isVisible());
    // The replies came as tom, tina; the list shows them sorted.
    EXPECT_EQ(column(*UserListForm()->userList(), 0), (QStringList{"tina", "tom"}));
    // The periodic member refresh: hidden, counted down, the list untouched.
    zz::State().PendingWhoCount = 1;
    main->IRCChat()->Send("WHO #one", true);
    // zed's row must not reach the window. The count goes from 1 to 0 and the two rows of the
    // earlier reply stay.
    run(who("#one", {"zed"}));
    EXPECT_EQ(zz::State().PendingWhoCount, 0);
    EXPECT_EQ(UserListForm()->UserCount(), 2);
    EXPECT_TRUE(answerer.boxes().isEmpty());
    // Closed, the next shown reply makes a new window with only its rows.
    UserListForm()->close();
    // Waits until the old window is really gone; otherwise the next reply could still find it.
    ASSERT_TRUE(waitFor([] { return !UserListFormLoaded(); }));
    main->IRCChat()->Send("WHO *z*");
    run(who("*z*", {"zed"}));
    ASSERT_TRUE(UserListFormLoaded());
    EXPECT_EQ(column(*UserListForm()->userList(), 0), QStringList{"zed"});
}

TEST_F(WhoListTest, TheMenuFollowsTheRowAndCommandsRunOnceFromTheTimer) {
    signOn();
    main->IRCChat()->Send("WHO *");
    run({fromServer("352 jane * ~j h irc.fake.test jane H :0 Jane"),
         fromServer("352 jane #one ~b h irc.fake.test bob G :0 Bob"), fromServer("315 jane * :End")});
    ASSERT_TRUE(UserListFormLoaded());
    // jane's reply carries "*" for a channel, while bob's carries #one, and Join is enabled for
    // bob alone.
    EXPECT_EQ(menuFor("jane"), QStringList{"Details"}) << "the own row";
    EXPECT_EQ(menuFor("bob"), (QStringList{"Join", "Message", "File", "Chat", "Voice", "SendContacts", "Details",
                                           "Add"}));
    zz::State().OwnUserModes.o = true;
    EXPECT_TRUE(menuFor("jane").contains(QStringLiteral("KLine")));
    EXPECT_FALSE(menuFor("jane").contains(QStringLiteral("FJoin")));

    // KLine on a server without IRCX: the user's address, then both ban lists, in order.
    frmUserList* w = UserListForm();
    w->userList()->SelectUser("bob");
    w->ListMenuClick(QStringLiteral("KLine"));
    // ListMenuClick just stores the word and leaves the sending to TimerFreeClick. This has to be
    // read before expectLine waits, because the command is cleared once it has run.
    EXPECT_EQ(w->UserListCommand, QStringLiteral("KLine"));
    ASSERT_TRUE(server.expectLine(0, exact("USERHOST bob")));
    ASSERT_TRUE(server.expectLine(0, exact("STATS z")));
    ASSERT_TRUE(server.expectLine(0, exact("STATS k")));
    // Collecting the lines from the server's log shows their order and would also show a repeated
    // one.
    QList<QByteArray> order;
    for (const QByteArray& l : server.received(0))
        if (l == "USERHOST bob" || l.startsWith("STATS ")) order << l;
    EXPECT_EQ(order, (QList<QByteArray>{"USERHOST bob", "STATS z", "STATS k"}));
    EXPECT_TRUE(w->UserListCommand.isEmpty());
    EXPECT_FALSE(w->TimerFreeClick->isActive());
    // The command ran once.
    w->ListMenuClick(QStringLiteral("Gag"));
    ASSERT_TRUE(server.expectLine(0, exact("MODE bob +z")));
    // Once the deferred-command timer is done, whatever it sent is before a mark sent now.
    ASSERT_TRUE(waitFor([&] { return !w->TimerFreeClick->isActive(); }));
    main->IRCChat()->Send("PING :gagged");
    ASSERT_TRUE(server.expectLine(0, exact("PING :gagged")));
    int gags = 0;
    for (const QByteArray& l : server.received(0)) gags += l == "MODE bob +z";
    EXPECT_EQ(gags, 1);
    // The channel comes from bob's row, still selected since the KLine step.
    w->ListMenuClick(QStringLiteral("Join"));
    ASSERT_TRUE(server.expectLine(0, exact("JOIN #one")));
}

TEST_F(WhoListTest, KLineOnAnIrcxServerAsksForTheAccessLists) {
    // Chosen before signOn(), as the sign-on already talks to the scripted server.
    script = varnelIrcScript();
    signOn();
    zz::State().OwnUserModes.a = true;
    main->IRCChat()->Send("WHO *");
    run({fromServer("352 jane * ~b h irc.fake.test bob H :0 Bob"), fromServer("315 jane * :End")});
    ASSERT_TRUE(UserListFormLoaded());
    UserListForm()->userList()->SelectUser("bob");
    UserListForm()->ListMenuClick(QStringLiteral("KLine"));
    // This is the last of the three lines, so once it is in, the log holds the other two. The
    // trailing space is part of the match.
    ASSERT_TRUE(server.expectLine(0, exact("ACCESS * ")));
    QList<QByteArray> order;
    // STATS lines are collected too, so that one sent on this kind of server would break the
    // comparison.
    for (const QByteArray& l : server.received(0))
        if (l == "USERHOST bob" || l.startsWith("ACCESS ") || l.startsWith("STATS ")) order << l;
    EXPECT_EQ(order, (QList<QByteArray>{"USERHOST bob", "ACCESS $ ", "ACCESS * "}));
}

TEST_F(WhoListTest, InspircdListsARealClient) {
    InspircdServer inspircd;
    ASSERT_TRUE(inspircd.start());
    RawIrcClient tom;
    ASSERT_TRUE(tom.connectTo(inspircd.port()));
    ASSERT_TRUE(tom.registerAs("tom"));
    // Clears the invisible mode, since a WHO from someone sharing no channel with tom would
    // otherwise leave him out.
    tom.send("MODE tom -i");
    SettingsList s = configured(inspircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 8000)) << "no sign-on";
    // With a count above zero the reply would be taken for a hidden member refresh and no window
    // would open.
    zz::State().PendingWhoCount = 0;
    main->IRCChat()->Send("WHO tom");
    EXPECT_TRUE(waitFor(
        [] {
            return UserListFormLoaded() && UserListForm()->isVisible() &&
                   column(*UserListForm()->userList(), 0).contains(QStringLiteral("tom"));
        },
        5000));
    // The wait above is an EXPECT and lets the test go on after a timeout, so the window is
    // checked again before it is used.
    ASSERT_TRUE(UserListFormLoaded());
    EXPECT_EQ(UserListForm()->userList()->model()->row(0).icon, 1) << "here";
}

} // namespace
