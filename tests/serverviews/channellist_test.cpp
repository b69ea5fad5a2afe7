// The channel list in the main window: LISTX and LIST replies through the scripted server and
// ngircd into the visible list (kinds, full channels, rows that leave at a list's end), the content
// advisor's screening, the join on a double click or Enter, the channel menu and the enablers.
#include "tests/replies/replyfixture.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/scriptedadvisor.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channeladmin/frmchanmodetopic.h"
#include "zuriziziz/channeladmin/frmenter.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/mainwindow/toolbars.h"
#include "zuriziziz/serverviews/ircchannels.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include <cstdio>

using namespace zztest;
using zz::ChannelListModel;
using zz::State;

namespace {

// The helpers look a channel up by its key each time they are called. Row numbers change with
// every sort, so a row kept across a list would soon point at another channel.
class ChannelListTest : public ReplyTest {
protected:
    IRCChannels* list() const { return main->channelList; }
    // A missing row gives 0, which is none of the kinds the tests expect (1 to 12), so a
    // comparison fails plainly instead of reading an index that does not exist.
    int kind(const QByteArray& key) const {
        const int row = list()->model()->RowOf(key);
        return row < 0 ? 0 : list()->model()->index(row, 0).data(ChannelListModel::KindRole).toInt();
    }
    // The channel must have a row: unlike kind(), there is no fallback for a negative row.
    QString tip(const QByteArray& key) const {
        return list()->model()->index(list()->model()->RowOf(key), 0).data(Qt::ToolTipRole).toString();
    }
    // Shows the Channels tab, so that the list is on screen.
    void showChannels() {
        // The view needs a layout on screen before visualRect gives places that can be clicked,
        // hence the wait. A failed ASSERT leaves this helper only; the calling test runs on.
        main->TabStrip->setCurrentIndex(1);
        ASSERT_TRUE(waitFor([&] { return list()->isVisible(); }));
    }
    void clickRow(const QByteArray& key, Qt::MouseButton button = Qt::LeftButton) {
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself. The row has to be in the visible part of the list.
        const QRect r = list()->lstChannels()->visualRect(list()->model()->index(list()->model()->RowOf(key), 0));
        QTest::mouseClick(list()->lstChannels()->viewport(), button, {}, r.center());
    }
    // The mark is the number of lines received before the action under test, so mid() leaves just
    // the newer ones. Call settle() first, or a JOIN still on its way is missed.
    QList<QByteArray> joinsSince(qsizetype mark) const {
        QList<QByteArray> out;
        for (const QByteArray& l : server.received(0).mid(mark))
            if (l.startsWith("JOIN ")) out << l;
        return out;
    }
};

class IrcxChannelListTest : public ChannelListTest {
protected:
    // The script is chosen before the base set-up runs, so that the set-up already finds it.
    void SetUp() override {
        script = varnelIrcScript();
        ChannelListTest::SetUp();
    }
};

class OlderServerChannelListTest : public ChannelListTest {
protected:
    // The same order as above: first the script, then the base set-up. The test below asserts that
    // this script leads to ServerLevel 1.
    void SetUp() override {
        script = quorvelScript("QUORVEL1.9");
        ChannelListTest::SetUp();
    }
};

TEST_F(IrcxChannelListTest, ListxKindsFullChannelsAndRowsThatLeave) {
    signOn();
    ASSERT_NE(State().ServerLevel, 1);
    showChannels();
    // An 812 line carries name, modes, members, limit and topic: "#full tnl 25 25" is 25 members
    // with a limit of 25, and a limit of 0 means none. The six channels between 811 and 817 give
    // six rows.
    const QList<QByteArray> first = {
        fromServer("811 jane :Start of ListX"),           fromServer("812 jane #aud xk 10 0 :Great hall"),
        fromServer("812 jane #priv sm 3 0 :secret"),      fromServer("812 jane %#reg rt 4 0 :\x02registered\x02"),
        fromServer("812 jane #full tnl 25 25 :full one"), fromServer("812 jane #over tnl 26 25 :over the limit"),
        fromServer("812 jane #plain tn 2 0 :"),           fromServer("817 jane :End of ListX"),
    };
    run(first);
    EXPECT_EQ(list()->ChannelCount(), 6);
    EXPECT_TRUE(list()->FinnishedList());
    // With both x and k set, x decides: kind 5, not the 3 that k alone gives.
    EXPECT_EQ(kind("#aud"), 5);
    EXPECT_EQ(kind("#priv"), 2);
    // Full means members equal to the limit. 25 of 25 adds 6 to the plain kind 1 and gives 7,
    // while #over with 26 of 25 stays at 1 and has no FULL in its tip.
    EXPECT_EQ(kind("#full"), 7);
    EXPECT_EQ(tip("#full"), QStringLiteral("Channel (FULL) - full one"));
    EXPECT_EQ(kind("#over"), 1);
    EXPECT_FALSE(tip("#over").contains(QStringLiteral("FULL")));
    // The words come from the "%#" prefix (Extended) and the r mode (Registered); the \x02
    // formatting bytes around the topic are gone.
    EXPECT_EQ(tip("%#reg"), QStringLiteral("Extended Registered Channel - registered"));
    EXPECT_EQ(list()->SelectedChannel(), QByteArray("#over")) << "the largest channel, selected at the end";

    // A later list without #priv: its row stays while the list arrives and goes at its end.
    run({fromServer("811 jane :Start of ListX"), fromServer("812 jane #aud xk 11 0 :Great hall"),
         fromServer("812 jane #full tnl 24 25 :full one"), fromServer("812 jane #over tnl 26 25 :over the limit"),
         fromServer("812 jane %#reg rt 4 0 :registered"), fromServer("812 jane #plain tn 2 0 :")});
    // No 817 has come yet, so the list still counts as arriving and the old rows must all stand.
    EXPECT_TRUE(list()->IsInProgress());
    EXPECT_TRUE(list()->model()->ChannelRowExists("#priv"));
    EXPECT_EQ(kind("#full"), 7) << "rows change only at the end";
    run({fromServer("817 jane :End of ListX")});
    EXPECT_FALSE(list()->model()->ChannelRowExists("#priv"));
    // With the end of the list, 24 of 25 takes effect and the kind falls from 7 to 1.
    EXPECT_EQ(kind("#full"), 1);
    EXPECT_EQ(list()->ChannelCount(), 5);
    // 26 is the count of #over alone, which is still selected; the five rows together would give
    // 67.
    EXPECT_EQ(list()->MembersInChannel(), 26);

    // "Registered Only" as the toolbar applies it: the filter shows at the next end.
    list()->setFilterRegChannels(1);
    // The setters only store the filter. EndList, called here without a new list, applies it to
    // the stored channels. Only %#reg has r among its modes, so five rows become one, and the
    // selection moves there from #over, which is now hidden.
    list()->setFilterOn(true);
    list()->EndList();
    EXPECT_EQ(list()->ChannelCount(), 1);
    EXPECT_EQ(list()->SelectedChannel(), QByteArray("%#reg"));
}

// Rating labels cost what the list lines cost: none reaches the status window, and the list is sorted once
// per batch of lines, not once per label.
TEST_F(IrcxChannelListTest, FiftyThousandLabelledRowsAreListedAsFastAsPlainOnes) {
    signOn();
    ASSERT_NE(State().ServerLevel, 1);
    showChannels();
    int sorts = 0;
    // The model announces a sort with layoutChanged, so counting that signal counts the sorts.
    QObject::connect(list()->model(), &QAbstractItemModel::layoutChanged, main.get(), [&] { ++sorts; });
    const int rows = 50000;
    QList<QByteArray> lines = {fromServer("811 jane :Start of ListX")};
    // Members run from 1 to 50000 as i grows. The list puts the largest first, so later channels
    // belong above the ones already shown, which makes the sorting work as hard as it can be.
    for (int i = 0; i < rows; ++i) {
        // Fewer members further on: every batch lands before rows already shown.
        lines << fromServer("812 jane #c" + QByteArray::number(i) + " tn " + QByteArray::number(i + 1) +
                            " 0 :topic " + QByteArray::number(i));
        // The label line names no channel; only its place right after an 812 line ties it to that
        // row.
        lines << fromServer("813 jane :PICS-1.1 \"http://ratings.example/v1\" l r (s 0)");
    }
    lines << fromServer("817 jane :End of ListX");
    QElapsedTimer clock;
    clock.start();
    const Outcome out = run(lines);
    // The time is printed and not tested, since it depends on the machine. The sort count below is
    // the firm measure.
    std::printf("%d LISTX rows with rating labels listed in %lld ms\n", rows, static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(list()->ChannelCount(), rows);
    EXPECT_TRUE(list()->FinnishedList());
    for (const QString& line : out.status)
        EXPECT_FALSE(line.contains(QLatin1String("PICS"))) << line.toStdString();
    // One sort per label would come to 50000. The limit of 1000 leaves ample room for many batches
    // and still catches that.
    EXPECT_LT(sorts, 1000) << "the list is sorted once per pass, not once per label";
    // #c49999 has 50000 members, the highest count, and so stands on top.
    EXPECT_EQ(list()->model()->KeyAt(0), QByteArray("#c49999"));
}

TEST_F(ChannelListTest, TheAdvisorScreensEachListedChannel) {
    // The advisor exists before sign-on, so it is in place when the first LIST reply arrives.
    ScriptedAdvisor advisor;
    signOn();
    ASSERT_EQ(State().ServerLevel, 0);
    const QByteArray name = main->IRCChat()->ServerName();
    // The address holds the server's own name, known only after sign-on, and the channel without
    // its "#". The result 1 refuses #adults; #kids has no entry and is listed.
    advisor.results.insert("irc://" + name + "/adults", 1);
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #adults 3 :x"),
         fromServer("322 jane #kids 5 :y"), fromServer("323 jane :End")});
    EXPECT_EQ(list()->ChannelCount(), 1);
    // 0 means no record, because record numbers start at 1.
    EXPECT_EQ(list()->model()->FindChannelRecord("#adults"), 0) << "a refused channel gets no record either";
    EXPECT_TRUE(advisor.calls().filter(QStringLiteral("denied")).isEmpty()) << "refused without a word";
}

TEST_F(OlderServerChannelListTest, TheOlderServersListEveryChannel) {
    ScriptedAdvisor advisor;
    signOn();
    // At this level the same advisor entry has no effect: both channels are listed and the advisor
    // is not even asked.
    ASSERT_EQ(State().ServerLevel, 1);
    const QByteArray name = main->IRCChat()->ServerName();
    advisor.results.insert("irc://" + name + "/adults", 1);
    run({fromServer("811 jane :Start"), fromServer("812 jane #adults tn 3 0 :x"),
         fromServer("812 jane #kids tn 5 0 :y"), fromServer("817 jane :End")});
    EXPECT_EQ(list()->ChannelCount(), 2);
    EXPECT_TRUE(advisor.calls().filter(QStringLiteral("check")).isEmpty());
}

TEST_F(ChannelListTest, DoubleClickAndEnterJoinOrOfferToCreate) {
    signOn();
    showChannels();
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #room 3 :x"),
         fromServer("322 jane #other 2 :y"), fromServer("323 jane :End")});
    // Set to true so that the test can see the user's own action clear it.
    State().AutoJoining = true;
    qsizetype mark = server.received(0).size();
    // #room with 3 members is row 0 and #other with 2 is row 1, the row the double click below
    // aims at by number.
    clickRow("#other");
    QTest::mouseDClick(list()->lstChannels()->viewport(), Qt::LeftButton, {},
                       list()->lstChannels()->visualRect(list()->model()->index(1, 0)).center());
    settle();
    // Exactly one JOIN may go out: the single click before the double click selects the row and
    // must not join as well.
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN #other"});
    EXPECT_FALSE(State().AutoJoining);

    mark = server.received(0).size();
    list()->lstChannels()->setFocus();
    // Up moves from #other on row 1 to #room on row 0, so Enter joins the newly selected channel
    // and not the one last clicked.
    QTest::keyClick(list()->lstChannels(), Qt::Key_Up);
    QTest::keyClick(list()->lstChannels(), Qt::Key_Return);
    settle();
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN #room"});

    // With nothing selected the create-channel dialog opens instead.
    list()->lstChannels()->selectionModel()->clearSelection();
    int level = 0;
    answerer.onModal([&](QDialog* d) {
        // The create dialog is the mode and topic dialog in its create use.
        if (auto* m = qobject_cast<frmChanModeTopic*>(d)) level = m->Level();
        // The dialog is turned down, so no JOIN may follow.
        return int(QDialog::Rejected);
    });
    mark = server.received(0).size();
    QTest::keyClick(list()->lstChannels(), Qt::Key_Return);
    EXPECT_EQ(level, 1);
    settle();
    EXPECT_TRUE(joinsSince(mark).isEmpty());
}

TEST_F(ChannelListTest, TheSelectionFollowsTheChosenChannelWhenARefreshReordersTheList) {
    signOn();
    showChannels();
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #lobby 3 :x"),
         fromServer("322 jane #big 7 :y"), fromServer("322 jane &SERVER 1 :z"), fromServer("323 jane :End")});
    // Sorted by members: #big 7, #lobby 3, &SERVER 1. After the refresh it is #big 7, &SERVER 5,
    // #lobby 1, so row 1 changes hands.
    ASSERT_EQ(list()->model()->RowOf("#lobby"), 1);
    clickRow("#lobby");
    ASSERT_EQ(list()->SelectedChannel(), QByteArray("#lobby"));
    // The refresh moves &SERVER to the row #lobby stood on, and #lobby to the bottom.
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #lobby 1 :x"),
         fromServer("322 jane #big 7 :y"), fromServer("322 jane &SERVER 5 :z"), fromServer("323 jane :End")});
    ASSERT_EQ(list()->model()->RowOf("&SERVER"), 1);
    EXPECT_EQ(list()->SelectedChannel(), QByteArray("#lobby"));
    // The keyboard works from the current index, so it has to move along with the selection.
    // Otherwise Enter would join &SERVER.
    EXPECT_EQ(list()->lstChannels()->currentIndex().row(), list()->model()->RowOf("#lobby"));
    const qsizetype mark = server.received(0).size();
    list()->lstChannels()->setFocus();
    QTest::keyClick(list()->lstChannels(), Qt::Key_Return);
    settle();
    EXPECT_EQ(joinsSince(mark), QList<QByteArray>{"JOIN #lobby"});
}

TEST_F(ChannelListTest, SelectionSetsTheChannelCommandsAndTheMenu) {
    signOn();
    showChannels();
    run({fromServer("321 jane Channel :Users Name"), fromServer("322 jane #room 3 :x"),
         fromServer("322 jane #other 0 :y"), fromServer("323 jane :End")});
    // Filling a slot by hand stands in for being in the channel, with no JOIN needed. The name is
    // in capitals, so the match with "#room" must ignore case.
    zz::ChannelSlot& slot = State().ChannelSlots[1];
    slot.ChannelName = "#ROOM";
    slot.InUse = true;
    // Both start as false, so a later true can only come from the selection.
    main->ChanToolbar->setEnablePart(false);
    main->ChanToolbar->setEnableEnter(false);
    clickRow("#room");
    EXPECT_FALSE(main->ChanToolbar->EnableEnter()) << "left as it was";
    EXPECT_TRUE(main->ChanToolbar->EnablePart());
    EXPECT_FALSE(main->BuddyList->MenuJoin());
    EXPECT_FALSE(main->BuddyList->MenuEnterPassword()) << "identify only on IRCX servers";
    // #other is in no slot, so joining, identifying and the Enter button all become available.
    clickRow("#other");
    EXPECT_TRUE(main->BuddyList->MenuJoin());
    EXPECT_TRUE(main->BuddyList->MenuEnterPassword());
    EXPECT_TRUE(main->ChanToolbar->EnableEnter());

    // The right button opens the channel menu for the selected row.
    State().AutoJoining = true;
    clickRow("#other", Qt::RightButton);
    QMenu* menu = main->BuddyList->lastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("mnuChannels"));
    EXPECT_FALSE(State().AutoJoining);
    QStringList items;
    // Separators and hidden actions are left out and disabled ones get " (off)". The members entry
    // itself ends in three spaces; with the one added, four stand before "(off)".
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) items << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(items, (QStringList{"&Enter", "&Identify...", "List &Members...    (off)"})) << "no members, no list";
    menu->close();
    clickRow("#room", Qt::RightButton);
    menu = main->BuddyList->lastMenu();
    ASSERT_NE(menu, nullptr);
    // Positions in actions() count separators and hidden entries too, unlike the items list above.
    // #room has 3 members, so its member list can be opened.
    EXPECT_TRUE(menu->actions().at(2)->isEnabled());
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()) << "already in the channel";
    menu->close();

    // No menu for a right click on nothing; the menu key shows it all the same.
    list()->lstChannels()->selectionModel()->clearSelection();
    // The pointer is kept to show that the next click builds no new menu. That click lands 3
    // pixels above the viewport's bottom edge, below the two rows.
    QMenu* before = main->BuddyList->lastMenu();
    QTest::mouseClick(list()->lstChannels()->viewport(), Qt::RightButton, {},
                      QPoint(5, list()->lstChannels()->viewport()->height() - 3));
    EXPECT_EQ(main->BuddyList->lastMenu(), before);
    // #room had switched joining off; with no row selected it is on again.
    EXPECT_TRUE(main->BuddyList->MenuJoin());
    list()->lstChannels()->setFocus();
    QTest::keyClick(list()->lstChannels(), Qt::Key_Menu);
    ASSERT_NE(main->BuddyList->lastMenu(), before);
    EXPECT_EQ(main->BuddyList->lastMenu()->objectName(), QStringLiteral("mnuChannels"));
    main->BuddyList->lastMenu()->close();
}

// These tests talk to a real ngircd, whose answers come in their own time, so each step waits for
// a visible result before the next one relies on it.
class ChannelListPeerTest : public MainWindowTest {};

TEST_F(ChannelListPeerTest, NgircdListRowsFollowTheServer) {
    NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    RawIrcClient bob;
    ASSERT_TRUE(bob.connectTo(ngircd.port()));
    ASSERT_TRUE(bob.registerAs("bob"));
    ASSERT_TRUE(bob.join("#alpha"));
    ASSERT_TRUE(bob.join("#beta"));
    // The literal is split because "A" is a hex digit: written in one piece, \x02A would be read
    // as a single escape.
    bob.send("TOPIC #alpha :\x02"
             "Alpha\x02 room");
    // The settings need the server's port and must be written before start(), so the server comes
    // up first.
    SettingsList s = configured(ngircd.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }, 5000)) << "no sign-on";
    IRCChannels* list = main->channelList;
    main->IRCChat()->Send("LIST");
    // FinnishedList() is already true before any list has come, so FilledOnce() is needed to know
    // that one really arrived.
    ASSERT_TRUE(waitFor([&] { return list->model()->FilledOnce() && list->FinnishedList(); }, 5000));
    ASSERT_TRUE(list->model()->ChannelRowExists("#alpha"));
    ASSERT_TRUE(list->model()->ChannelRowExists("#beta"));
    const int alpha = list->model()->RowOf("#alpha");
    // Only the end of the cell is compared, so text in front of the topic does not matter.
    EXPECT_TRUE(list->model()
                    ->index(alpha, ChannelListModel::ColTopic)
                    .data()
                    .toString()
                    .endsWith(QStringLiteral("Alpha room")));
    EXPECT_EQ(list->model()->index(alpha, ChannelListModel::ColUsers).data().toString(), QStringLiteral("1"));

    // The user chooses #alpha; the refresh below changes the counts the list is sorted by.
    list->lstChannels()->selectionModel()->setCurrentIndex(list->model()->index(alpha, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    ASSERT_EQ(list->SelectedChannel(), QByteArray("#alpha"));

    // bob leaves #beta, which ends it; a second person comes to #alpha.
    RawIrcClient carol;
    ASSERT_TRUE(carol.connectTo(ngircd.port()));
    ASSERT_TRUE(carol.registerAs("carol"));
    ASSERT_TRUE(carol.join("#alpha"));
    bob.send("PART #beta");
    // bob waits for the server's own PART line. Only one more LIST is sent, and if it overtook the
    // PART it would still hold #beta and the wait below would run out.
    ASSERT_TRUE(bob.waitForLine(regex("PART #beta")));
    main->IRCChat()->Send("LIST");
    // FilledOnce() and FinnishedList() may still be true from the first list and cannot tell when
    // the second is done. Rows leave only at a list's end, so the missing #beta shows that the new
    // counts are in too.
    ASSERT_TRUE(waitFor([&] { return !list->model()->ChannelRowExists("#beta"); }, 5000));
    EXPECT_EQ(list->model()->index(list->model()->RowOf("#alpha"), ChannelListModel::ColUsers).data().toString(),
              QStringLiteral("2"));
    EXPECT_EQ(list->model()->index(list->model()->RowOf("#alpha"), 0).data(ChannelListModel::KindRole).toInt(), 1);
    EXPECT_EQ(list->SelectedChannel(), QByteArray("#alpha")) << "the selection follows the channel";
}

} // namespace
