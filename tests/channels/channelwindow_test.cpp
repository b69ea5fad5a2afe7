// The channel slots and windows with the main window signed on to the scripted server: six
// channels, six windows, the seventh refused; kicks and drops hold a slot; closing sends PART only
// while joined; the member refresh; the window's settings; deletion only ever later.
#include "tests/channels/windowfixture.h"
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/channels/channelevents.h"
#include "zuriziziz/channels/operatorcontrols.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/serverviews/ircchannels.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/core/module1.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <QPointer>

using namespace zztest;

namespace {

// Drives a signed-on main window against a scripted server and checks how channel windows and
// their numbered slots follow what the server says. Each test signs on first, then feeds raw IRC
// lines from the server side and polls with waitFor, because the program handles them in the event
// loop. The results are read from the window's own members and from zz::State(), the shared state
// with the slots, the pending counters and the active window. Windows are held in a QPointer,
// which turns null on deletion, so a test can wait for a window to be gone.
class ChannelWindowTest : public ChannelWindowFixture {
protected:
    void signOn(SettingsList extra = {}) { signOnWith(std::move(extra)); }
    // Channel windows shown, whether or not a slot holds them (each test runs in a process of its own).
    static int windowsOpen() {
        int n = 0;
        // topLevelWidgets also returns hidden widgets, so the visibility test drops a window that
        // is closed but still waiting for its deletion.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmChannel*>(w) && w->isVisible()) ++n;
        return n;
    }
};

TEST_F(ChannelWindowTest, SixChannelsSixWindowsTheSeventhIsRefusedAndLeft) {
    signOn({{QStringLiteral("General/TabMessages"), QStringLiteral("0")}}); // every window shown
    const char* names[] = {"#c1", "#c2", "#c3", "#c4", "#c5", "#c6"};
    for (const char* n : names)
        ASSERT_TRUE(enter(n));
    EXPECT_EQ(windowsOpen(), 6);
    // Slots are numbered from 1 in the order of entry, while the array starts at 0: #c1 is
    // names[0] and sits in slot 1, #c6 is names[5] and sits in slot 6.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(zz::State().ChannelSlots[i].InUse);
        EXPECT_EQ(zz::State().ChannelSlots[i].ChannelName, QByteArray(names[i - 1]));
        EXPECT_EQ(zz::State().ChannelSlots[i].ServerName, main->IRCChat()->ServerName());
    }
    // The JOIN goes out directly and not through enter, since no window is to come of it. The
    // refusal shows in three places: a PART sent back to the server, one critical message box and
    // no slot under that name.
    main->IRCChat()->Send("JOIN #seventh");
    ASSERT_TRUE(server.expectLine(0, exact("PART #seventh")));
    ASSERT_TRUE(waitFor([&] { return answerer.boxes().size() == 1; }));
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("You have joined too many channels.  VarnelIRC Zuriziziz is "
                                                       "limited to 6 channels at one time."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbCritical);
    EXPECT_EQ(windowsOpen(), 6);
    EXPECT_EQ(zz::FindWindowIndex("#seventh"), 0);

    // A held slot counts too: kicked from one, another channel is still refused.
    server.send(0, ":op!o@h KICK #c3 jane :out");
    // FindWindowIndex gives 0 for a kicked channel although its slot is still held, so 0 does not
    // mean that a slot has become free.
    ASSERT_TRUE(waitFor([] { return zz::FindWindowIndex("#c3") == 0; }));
    main->IRCChat()->Send("JOIN #other");
    ASSERT_TRUE(server.expectLine(0, exact("PART #other")));
    EXPECT_TRUE(waitFor([&] { return answerer.boxes().size() == 2; }));
}

TEST_F(ChannelWindowTest, AKickedWindowStaysAndItsCloseSendsNothing) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    server.send(0, ":op!o@h KICK #room jane :behave");
    ASSERT_TRUE(waitFor([&] { return !w->IsActive; }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->members()->Ghosted());
    EXPECT_TRUE(w->history()->LastMessage().contains(QStringLiteral("kicked you out of the channel")));
    // A held slot keeps its name while InUse is false. An emptied slot has neither name nor
    // window, which is what the end of this test looks for.
    EXPECT_EQ(zz::State().ChannelSlots[1].ChannelName, QByteArray("#room")) << "the slot is held";
    EXPECT_FALSE(zz::State().ChannelSlots[1].InUse);
    // Lines for the channel are ignored while held.
    server.send(0, ":bob!b@h JOIN :#room");
    // This wait is meant to run out: bob must not turn up in the list during the whole of it.
    EXPECT_FALSE(waitFor([&] { return w->members()->Contains("bob"); }, 300));

    // Entering again takes the same window back, transcript and all.
    server.send(0, ":jane!jane@127.0.0.1 JOIN :#room");
    ASSERT_TRUE(waitFor([&] { return w->IsActive; }));
    EXPECT_EQ(window("#room"), w.data());
    EXPECT_FALSE(w->members()->Ghosted());
    // The second kick puts the window out of its channel again, so that the close below is that of
    // a held window. Closed while joined, it would send PART.
    server.send(0, ":op!o@h KICK #room jane :again");
    ASSERT_TRUE(waitFor([&] { return !w->IsActive; }));

    // All lines received are counted before the close, so the comparison afterwards catches any
    // line sent by it, not just a PART.
    const int before = server.received(0).size();
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w; }));
    EXPECT_TRUE(server.expectNoLine(0, prefix("PART"), 300));
    EXPECT_EQ(server.received(0).size(), before);
    EXPECT_TRUE(zz::State().ChannelSlots[1].ChannelName.isEmpty()) << "the held slot is emptied";
    EXPECT_FALSE(zz::State().ChannelSlots[1].Window);
}

TEST_F(ChannelWindowTest, ClosingAJoinedWindowLeavesAndFreesTheSlot) {
    signOn();
    QPointer<frmChannel> w = enter("#Room");
    ASSERT_TRUE(w);
    w->close();
    // The PART carries the name as it was entered, capital included, while the slot lookup further
    // down takes it in lower case.
    ASSERT_TRUE(server.expectLine(0, exact("PART #Room")));
    ASSERT_TRUE(waitFor([&] { return !w; })) << "deleted later";
    EXPECT_TRUE(zz::State().ChannelSlots[1].ChannelName.isEmpty());
    EXPECT_FALSE(zz::State().ChannelSlots[1].InUse);
    // The server's echo of that PART finds no slot and changes none.
    EXPECT_EQ(zz::FindWindowIndex("#room"), 0);
}

TEST_F(ChannelWindowTest, ThePartEchoUnloadsTheWindowWithoutASecondPart) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    main->IRCChat()->Send("PART #room");
    ASSERT_TRUE(waitFor([&] { return !w; }));
    // The one PART counted is the test's own. A window that sent another while unloading on the
    // echo would make it 2.
    EXPECT_EQ(server.received(0).count("PART #room"), 1);
}

TEST_F(ChannelWindowTest, EnteringTwiceOrInAnotherCaseKeepsOneWindow) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    // The server announces the own nickname's join a second time, in capitals. The MODE #ROOM that
    // follows shows that the program has handled it, so the checks after it need no polling.
    server.send(0, ":jane!jane@127.0.0.1 JOIN :#ROOM");
    ASSERT_TRUE(server.expectLine(0, exact("MODE #ROOM")));
    EXPECT_EQ(windowsOpen(), 1);
    EXPECT_EQ(window("#room"), w.data());
    EXPECT_EQ(w->members()->MemberCount(), 1) << "emptied again, the own nickname alone";
}

TEST_F(ChannelWindowTest, APendingTopicGoesOutOnceWhenItsOwnChannelIsEntered) {
    signOn();
    // A refused CREATE leaves the topic waiting; the next channel entered is another one.
    zz::State().PendingTopicCommand = "TOPIC %#Made\\bIt :hello";
    enter("#other");
    EXPECT_TRUE(server.expectNoLine(0, prefix("TOPIC "), 200));
    // The server's echo in another case still gets it, once.
    enter("%#made\\bit");
    // The command leaves as it was stored, with the capitals of %#Made\bIt, and not with the
    // spelling of the channel just entered.
    ASSERT_TRUE(server.expectLine(0, exact("TOPIC %#Made\\bIt :hello")));
    EXPECT_TRUE(zz::State().PendingTopicCommand.isEmpty());
    enter("#third");
    // Counted over everything received so far, so a topic sent again on entering #third would give
    // 2.
    EXPECT_EQ(server.received(0).count("TOPIC %#Made\\bIt :hello"), 1);
}

TEST_F(ChannelWindowTest, NamesFillTheListWithTheirStatusBytes) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    // The prefixes become status bytes: @jane gives 2, +vic gives 1 and .own gives 6, which is the
    // operator's 2 together with 4. jane is in the list from entering, and the names reply must
    // not add her twice, so the count ends at 4.
    server.send(0, ":srv 353 jane = #room :@jane +vic .own plain");
    server.send(0, ":srv 366 jane #room :End of /NAMES list.");
    ASSERT_TRUE(waitFor([&] { return w->members()->MemberCount() == 4; }));
    EXPECT_EQ(w->members()->GetStatus("own"), 6);
    EXPECT_EQ(w->members()->GetStatus("vic"), 1);
    // Asked for in capitals to show that the member lookup ignores case.
    EXPECT_EQ(w->members()->GetStatus("JANE"), 2);
    EXPECT_EQ(w->members()->Tooltip("own"), QStringLiteral("Channel Owner"));
    // A member's mode change reaches its byte.
    server.send(0, ":own!o@h MODE #room +o plain");
    ASSERT_TRUE(waitFor([&] { return w->members()->GetStatus("plain") == 2; }));
}

TEST_F(ChannelWindowTest, TheMemberRefreshIsSpacedByTheChannelsSize) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    ASSERT_EQ(w->TimerWho->interval(), 5000);
    w->TimerWho->stop(); // ticked by hand below
    // Starts from 0 so that the one WHO sent by the tick below brings the count to exactly 1.
    zz::State().PendingWhoCount = 0;
    w->TimerWhoTick();
    ASSERT_TRUE(server.expectLine(0, exact("WHO #room")));
    EXPECT_EQ(zz::State().PendingWhoCount, 1);
    EXPECT_EQ(w->TimerWho->interval(), 60000);
    // NextWhoTime is a point in Unix seconds. Taking the present whole second from it leaves the
    // spacing, with a tolerance of 1 in case the clock moves on between the tick and the check.
    const double first = w->NextWhoTime;
    EXPECT_NEAR(first - std::floor(zz::UnixTimeNow()), 60, 1) << "fewer than 30 members";
    w->TimerWhoTick();
    EXPECT_TRUE(server.expectNoLine(0, exact("WHO #room"), 200)) << "not before the spacing has passed";

    // One row holds the size of the member list, whether ServerAwayNotify is set, and the spacing
    // expected in seconds.
    struct Case {
        int members;
        bool awayNotify;
        int spacing;
    };
    // The sizes sit at the edges of the steps: 29 members give 60 seconds and 30 give 120, 99 give
    // 300 and 100 give 600. With ServerAwayNotify set the refresh is rarer, so 500 members go from
    // 900 seconds to 3600.
    for (const Case& c : {Case{29, false, 60}, Case{30, false, 120}, Case{99, false, 300}, Case{100, false, 600},
                          Case{500, false, 900}, Case{500, true, 3600}, Case{49, true, 480}}) {
        // The list is emptied for each case so that its size is the case's own number: 29 members
        // are m0 to m28, without the own nickname.
        w->members()->Clear();
        for (int i = 0; i < c.members; ++i)
            w->members()->Join("m" + QByteArray::number(i), 0, true);
        zz::State().ServerAwayNotify = c.awayNotify;
        // Zero lies in the past, so the tick is due at once and does not wait out the spacing left
        // by the case before.
        w->NextWhoTime = 0;
        w->TimerWhoTick();
        EXPECT_NEAR(w->NextWhoTime - std::floor(zz::UnixTimeNow()), c.spacing, 1) << c.members;
    }
    // A window out of its channel sends nothing and keeps its interval.
    w->IsActive = false;
    // A tick that sent its WHO set the interval to 60000 above, so an interval still at 5000 shows
    // that this tick did nothing.
    w->TimerWho->setInterval(5000);
    w->NextWhoTime = 0;
    w->TimerWhoTick();
    EXPECT_EQ(w->TimerWho->interval(), 5000);
}

TEST_F(ChannelWindowTest, WhoRepliesMarkOperatorsAndAwayAndEndTheCount) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    server.send(0, ":srv 353 jane = #room :jane bob ann");
    server.send(0, ":srv 366 jane #room :End of /NAMES list.");
    ASSERT_TRUE(waitFor([&] { return w->members()->MemberCount() == 3; }));
    w->TimerWho->stop();
    // Stands for one WHO under way, as the timer that would send it is stopped. The 315 below
    // takes the count back to 0.
    zz::State().PendingWhoCount = 1;
    // In the flags field G means away, H means here and * marks an IRC operator. bob's G*
    // therefore gives 16 | 8, which is 24, and ann's H gives 0.
    server.send(0, ":srv 352 jane #room b h srv bob G* 0 :Bob");
    server.send(0, ":srv 352 jane #room a h srv ann H 0 :Ann");
    // A reply about somebody who is not in the list must not add them.
    server.send(0, ":srv 352 jane #room x h srv stranger G 0 :X");
    server.send(0, ":srv 315 jane #room :End of /WHO list.");
    ASSERT_TRUE(waitFor([] { return zz::State().PendingWhoCount == 0; }));
    EXPECT_EQ(w->members()->GetStatus("bob"), 16 | 8);
    EXPECT_EQ(w->members()->GetStatus("ann"), 0);
    EXPECT_FALSE(w->members()->Contains("stranger"));
    // By name alone ann would come before bob, so it is his new status that brings him to the top
    // row.
    EXPECT_EQ(w->members()->model().RowAt(0)->Nickname, QByteArray("bob")) << "re-sorted at the end";
}

// Presence replies keep the member lists' away marks: 301 and 822 set them, 821 clears them; the
// away and back lines go to every channel but one that marks the person ignored.
TEST_F(ChannelWindowTest, AwayRepliesMarkMembersAndSkipChannelsThatIgnoreThem) {
    signOn();
    QPointer<frmChannel> room = enter("#room");
    QPointer<frmChannel> quiet = enter("#quiet");
    ASSERT_TRUE(room && quiet);
    // bob is put into both lists by hand, so that the two channels differ only in the ignored bit
    // added next.
    for (frmChannel* w : {room.data(), quiet.data()})
        w->members()->Join("bob", 0);
    quiet->members()->UpdateStatus("bob", quiet->members()->GetStatus("bob") | zz::MemberIgnored);
    auto away = [](frmChannel* w) { return (w->members()->GetStatus("bob") & zz::MemberAway) != 0; };
    // Counting the lines tells a doubled line, 2, from a missing one, 0.
    auto lineCount = [](frmChannel* w) { return w->history()->TextPlain().count(QStringLiteral("bob is away")); };

    server.send(0, ":srv 301 jane bob :at lunch");
    // The ignoring channel gets the away mark as well: ignoring holds back the lines, not the
    // member's status.
    ASSERT_TRUE(waitFor([&] { return away(room) && away(quiet); }));
    // 821 clears the mark of a person whose contact row was away.
    main->BuddyList->AddUser(QStringLiteral("bob"), false, true, true);
    // The new row's presence question is answered first, so it cannot undo the away state below.
    ASSERT_TRUE(server.expectLine(0, exact("ISON bob")));
    ASSERT_TRUE(waitFor([] { return zz::State().IsonQueryQueue.isEmpty(); }));
    main->BuddyList->UserAway(QStringLiteral("bob"), true, QStringLiteral("lunch"));
    server.send(0, ":bob 822 :gone fishing");
    ASSERT_TRUE(waitFor([&] { return lineCount(room) == 1; }));
    EXPECT_TRUE(away(room));
    // Read only after the other channel has shown its line, so the 822 has been handled and 0 is
    // not merely too early.
    EXPECT_EQ(lineCount(quiet), 0) << "ignored there";
    server.send(0, ":bob 821");
    ASSERT_TRUE(waitFor([&] { return !away(room) && !away(quiet); }));
    EXPECT_TRUE(room->history()->TextPlain().contains(QStringLiteral("bob has returned")));
    EXPECT_FALSE(quiet->history()->TextPlain().contains(QStringLiteral("bob has returned")));
}

// "No topic is set" empties the caption's topic, and a held window entered again starts without
// the old one.
TEST_F(ChannelWindowTest, TheTopicIsEmptiedBy331AndOnEnteringAgain) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    server.send(0, ":srv 332 jane #room :Old news");
    ASSERT_TRUE(waitFor([&] { return w->Topic == QByteArray("Old news"); }));
    server.send(0, ":srv 331 jane #room :No topic is set");
    ASSERT_TRUE(waitFor([&] { return w->Topic.isEmpty(); }));
    // The topic is set once more so that entering again has something to clear. Without this, the
    // empty topic at the end could be left over from the 331.
    server.send(0, ":srv 332 jane #room :Old news");
    ASSERT_TRUE(waitFor([&] { return w->Topic == QByteArray("Old news"); }));
    server.send(0, ":op!o@h KICK #room jane :behave");
    ASSERT_TRUE(waitFor([&] { return !w->IsActive; }));
    server.send(0, ":jane!jane@127.0.0.1 JOIN :#room");
    ASSERT_TRUE(waitFor([&] { return w->IsActive; }));
    EXPECT_TRUE(w->Topic.isEmpty()) << w->Topic.constData();
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("Old news")));
}

// Entering and leaving refresh the channel list's commands; a window's listing timers stop with it.
TEST_F(ChannelWindowTest, EnteringAndLeavingRefreshTheChannelCommandsAndStopTheWindowsTimers) {
    signOn();
    main->channelList->AddChannel("#room", 3, "topic");
    main->channelList->EndList();
    ASSERT_TRUE(main->channelList->selectChannel("#room"));
    // Called once for the starting state. The later changes of MenuJoin have to come from entering
    // and closing themselves.
    main->RefreshChannelCommands();
    EXPECT_TRUE(main->BuddyList->MenuJoin());
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    EXPECT_FALSE(main->BuddyList->MenuJoin()) << "entered: Join is off";
    // Both listing timers are started by hand, so that the close has something running to stop.
    w->TimerProp->start();
    w->TimerAccess->start();
    w->close();
    EXPECT_TRUE(main->BuddyList->MenuJoin()) << "left: Join is on again";
    // Deletion comes later than the return of close(), so the timers can still be read here; the
    // check avoids reading them through a null pointer.
    if (w) {
        EXPECT_FALSE(w->TimerProp->isActive());
        EXPECT_FALSE(w->TimerAccess->isActive());
    }
}

TEST_F(ChannelWindowTest, PendingWhoCountStartsAgainAtSignOnAndOnDisconnection) {
    signOn();
    // A value other than 0 is planted before the drop, and another before the new sign-on, so that
    // each 0 read afterwards is the work of that event alone.
    zz::State().PendingWhoCount = 3;
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return main->ICList->currentText() == QLatin1String("Offline"); }));
    EXPECT_EQ(zz::State().PendingWhoCount, 0);
    zz::State().PendingWhoCount = 2;
    main->PickStatus(1);
    ASSERT_TRUE(server.waitForClient(2));
    ASSERT_TRUE(waitFor([&] { return main->IRCChat()->Status() == 3; }));
    EXPECT_EQ(zz::State().PendingWhoCount, 0);
}

TEST_F(ChannelWindowTest, ClosingOneWindowLeavesAnotherWindowsClaimToBeActive) {
    signOn();
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    // The claim belongs to the window that is closed second. Closing the first must leave it
    // alone, and closing its owner must clear it.
    zz::State().ActiveChatWindow = two.data();
    one->close();
    ASSERT_TRUE(waitFor([&] { return !one; }));
    EXPECT_EQ(zz::State().ActiveChatWindow.data(), two.data());
    two->close();
    ASSERT_TRUE(waitFor([&] { return !two; }));
    EXPECT_FALSE(zz::State().ActiveChatWindow);
}

TEST_F(ChannelWindowTest, TheWindowReadsItsSettingsOnceAndWritesThemOnClose) {
    signOn({{QStringLiteral("Settings/ChannelPannel1"), QStringLiteral("0")},
            {QStringLiteral("Settings/ChannelToolbar"), QStringLiteral("0")},
            {QStringLiteral("Settings/ChannelBold"), QStringLiteral("TRUE")},
            {QStringLiteral("Settings/ChannelColor"), QStringLiteral("4")},
            {QStringLiteral("Settings/ChannelHighlight"), QStringLiteral("8")}});
    QPointer<frmChannel> w = enter("#room");
    EXPECT_EQ(w->XGap, 585) << "0 gives an input area of 585 twips";
    EXPECT_FALSE(w->FormatBarVisible());
    EXPECT_TRUE(w->sender()->Bold());
    EXPECT_EQ(w->sender()->Color(), 4);
    // Every control takes its place from the window's size.
    const QRect main = w->placeOf(w->Main);
    // From here on main is the local rectangle, which hides the fixture's main window of the same
    // name. The horizontal splitter lies XGap twips above the bottom of the pane, hence the height
    // less 585.
    EXPECT_EQ(w->placeOf(w->ImageX).top(), main.height() - 585);
    EXPECT_EQ(w->placeOf(w->history()).width(), w->placeOf(w->ImageY).left());
    EXPECT_EQ(w->placeOf(w->members()).left(), w->placeOf(w->ImageY).left() + w->placeOf(w->ImageY).width());
    // The splitter stops at half of the pane.
    w->DragImageX(0);
    // The half is taken in pixels and then turned back into twips; halving the twips directly
    // could round to another value.
    EXPECT_EQ(w->XGap, main.top() + main.height() - frmChannel::ToTwips(frmChannel::ToPixels(main.height()) / 2));
    // 700 and a visible format bar both differ from what was read at the start, so the values
    // found in the store must have been written by the close.
    w->XGap = 700;
    w->setFormatBarVisible(true);
    w->close();
    ASSERT_TRUE(waitFor([&] { return !w; }));
    EXPECT_EQ(storedValue(QStringLiteral("Settings/ChannelPannel1")), QStringLiteral("700"));
    EXPECT_EQ(storedValue(QStringLiteral("Settings/ChannelToolbar")), QStringLiteral("1"));
    // Bold was given as TRUE and not changed since, yet it is stored as 1: reading accepts a form
    // that writing does not use.
    EXPECT_EQ(storedValue(QStringLiteral("Settings/ChannelBold")), QStringLiteral("1"));
    EXPECT_EQ(storedValue(QStringLiteral("Settings/ChannelColor")), QStringLiteral("4"));
    EXPECT_FALSE(storedValue(QStringLiteral("Settings/ChannelWidth")).isEmpty());
}

// A window closed from inside its own transcript's event pumping is deleted only afterwards.
TEST_F(ChannelWindowTest, AWindowClosedWhileItWritesALineIsDeletedLater) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    bool closedInside = false;
    // The close runs inside the transcript's own signal, where deleting the window at once would
    // pull the transcript away from under the code still emitting it. The flag limits the handler
    // to one close, since Change may come again before the deletion.
    QObject::connect(w->history(), &IRCHistory::Change, w, [&] {
        if (closedInside) return;
        closedInside = true;
        w->close();
        EXPECT_TRUE(w) << "still there inside the handler";
    });
    for (int i = 0; i < 20 && w; ++i)
        server.send(0, ":bob!b@h PRIVMSG #room :line " + QByteArray::number(i));
    ASSERT_TRUE(waitFor([&] { return !w; }));
    EXPECT_TRUE(closedInside);
    EXPECT_TRUE(server.expectLine(0, exact("PART #room")));
}

TEST_F(ChannelWindowTest, ADropHoldsEverySlotAndTheNextSignOnEntersThemAgain) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    server.dropClient(0);
    ASSERT_TRUE(waitFor([&] { return !w->IsActive; }));
    EXPECT_TRUE(w->members()->Ghosted());
    // \x02 starts bold and \x03 starts a colour, here number 4. The literal is split because a 4
    // directly after \x03 would be read as part of the same hexadecimal escape.
    EXPECT_EQ(w->history()->LastMessage(), QStringLiteral("\x02\x03") + QStringLiteral("4Disconnected"));
    main->PickStatus(1);
    ASSERT_TRUE(server.waitForClient(2));
    // The test sends no JOIN of its own; the held slot is what makes the program enter the channel
    // again. waitForClient takes a number of clients and expectLine an index from 0, so the second
    // connection is 2 there and 1 here.
    ASSERT_TRUE(server.expectLine(1, regex("^JOIN #room")));
    ASSERT_TRUE(waitFor([&] { return w->IsActive; }));
    EXPECT_EQ(window("#room"), w.data());
}

} // namespace

TEST_F(ChannelWindowTest, TheSendButtonsShowPicturesGreyWhileDisabledAndThePanelsButtonsTakeEveryClick) {
    signOn();
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    for (QToolButton* b : {w->cmdSay, w->cmdThink, w->cmdEmote, w->cmdWhisper, w->cmdRecord}) {
        SCOPED_TRACE(b->objectName().toStdString());
        ASSERT_FALSE(b->icon().isNull());
        EXPECT_TRUE(b->text().isEmpty()) << "a graphical button";
        const QImage on = b->icon().pixmap(16, QIcon::Normal).toImage();
        const QImage off = b->icon().pixmap(16, QIcon::Disabled).toImage();
        // One pixel is enough to prove colour or drawing, so those two start false, while one
        // coloured pixel spoils the grey, which starts true. Without the drawn check an entirely
        // transparent disabled picture would pass as grey.
        bool coloured = false, drawn = false, grey = true;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x) {
                const QColor c = on.pixelColor(x, y), d = off.pixelColor(x, y);
                coloured = coloured || (c.alpha() > 128 && c.hsvSaturation() > 60);
                // The disabled picture is fainter as well as grey.
                drawn = drawn || d.alpha() > 30;
                if (d.alpha() > 30 && d.hsvSaturation() > 40) grey = false;
            }
        EXPECT_TRUE(coloured);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(grey) << "the disabled picture is grey";
    }
    // The operator panel under the member list, with the format bar shown: every button is what a
    // click at any point of it reaches, its caption's centre included.
    w->fraControls->show();
    // The panel has only just been shown, so the window is laid out again before any button
    // rectangle is read.
    w->Layout();
    ASSERT_TRUE(w->FormatBarVisible());
    int checked = 0;
    for (Dovecrest* bar : w->operatorControls()->findChildren<Dovecrest*>()) {
        for (int i = 1; i <= bar->ButtonCount(); ++i) {
            const QRect r = bar->ButtonRect(i);
            if (r.isEmpty()) continue;
            // Three points are tried: the centre, 2 pixels below the top edge, and 2 pixels in
            // from the lower left corner. mapTo turns them into window coordinates for childAt,
            // which would return a label or another control lying over the button instead of the
            // bar.
            for (const QPoint& p : {r.center(), QPoint(r.center().x(), r.top() + 2), QPoint(r.left() + 2, r.bottom() - 2)}) {
                EXPECT_EQ(w->childAt(bar->mapTo(w.data(), p)), bar)
                    << bar->ButtonCaption(i).toStdString() << " at " << p.x() << "," << p.y();
            }
            ++checked;
        }
    }
    // Keeps the test from passing when no button with an area was found and the loops checked
    // nothing.
    EXPECT_GE(checked, 4);
}
