// Tabbed channel windows with the main window signed on to the scripted server: one shared frame,
// tabs sorted by channel name with the unread mark on hidden channels, tab clicks and close
// requests, the arrows of a strip wider than the window; and each window's own icon in the
// notification area with its animation, the unread blinking and the restore and close clicks.
#include "tests/channels/windowfixture.h"
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include "zuriziziz/channels/channeltabs.h"
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/core/commands.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace zztest;

namespace {

// Enters channels on the scripted server and checks which windows show, where they stand and what
// their tabs say. In tabbed mode one window is visible at a time, and its place and state pass to
// the next through State().SharedChannelFrame. click and closeTab emit the bar's own signals, so
// the window reacts as it would to the mouse; QPointers notice when a closed window is deleted.
// The ChannelIcon tests further down need no server: they build windows directly and call the
// timer ticks by hand, so blinking does not depend on the clock.
class ChannelTabsTest : public ChannelWindowFixture {
protected:
    // Lifts the notification-area override even when an assertion ended the test early; it is
    // static and would carry over to the next test.
    void TearDown() override {
        frmChannel::setTrayAvailableForTesting(-1);
        ChannelWindowFixture::TearDown();
    }
    void signOn(bool tabs, SettingsList extra = {}) {
        SettingsList s{{QStringLiteral("General/TabMessages"), tabs ? QStringLiteral("1") : QStringLiteral("0")}};
        signOnWith(s << extra);
    }
    // Qt counts a minimised window as visible, so such a window is listed unless it has also been
    // hidden. The order is undefined, which is why whole lists are compared only when at most one
    // window is expected.
    static QList<frmChannel*> shown() {
        QList<frmChannel*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<frmChannel*>(w); c && c->isVisible()) list << c;
        return list;
    }
    // Buttons count from 1. A key carries the unread mark just as the caption does, for example
    // "#zeta *", so it is not always the bare channel name.
    static QStringList keys(frmChannel* w) {
        QStringList k;
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            k << w->Toolbar1->ButtonKey(i);
        return k;
    }
    static QStringList captions(frmChannel* w) {
        QStringList k;
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            k << w->Toolbar1->ButtonCaption(i);
        return k;
    }
    // A click on the button with that caption, as the bar reports it.
    static void click(frmChannel* w, const QString& caption) {
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            if (w->Toolbar1->ButtonCaption(i) == caption) {
                // The slots may rebuild the strip or hide the window, so the function returns at
                // once and does not read the bar again.
                emit w->Toolbar1->ButtonClick(i, w->Toolbar1->ButtonKey(i));
                return;
            }
        // Does not stop the test: the failure is recorded and the checks that follow still run.
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }
    static void closeTab(frmChannel* w, const QString& caption) {
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            if (w->Toolbar1->ButtonCaption(i) == caption) {
                // Both arguments come from the button itself, so a marked tab sends its marked
                // key, as the real bar would.
                emit w->Toolbar1->ButtonClose(i, w->Toolbar1->ButtonKey(i));
                return;
            }
        ADD_FAILURE() << "no tab " << caption.toStdString();
    }
};

TEST_F(ChannelTabsTest, TwoChannelsShareOneFrameWithTabsInNameOrderAndTheHiddenOneMarked) {
    signOn(true);
    QPointer<frmChannel> zeta = enter("#zeta");
    ASSERT_TRUE(zeta);
    EXPECT_FALSE(zeta->TabStripShown) << "one channel: no strip";
    EXPECT_FALSE(zeta->Main2->isVisibleTo(zeta));
    // Taken while the window stands alone, so that the next one can be shown to open in exactly
    // this place.
    const QRect place = zeta->geometry();

    QPointer<frmChannel> alpha = enter("#Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(shown(), QList<frmChannel*>{alpha.data()}) << "one window at a time";
    EXPECT_EQ(alpha->geometry(), place) << "the new window takes the shared frame";
    EXPECT_TRUE(alpha->TabStripShown);
    EXPECT_TRUE(alpha->Main2->isVisibleTo(alpha));
    EXPECT_EQ(keys(alpha), (QStringList{"#Alpha", "#zeta"})) << "sorted without regard to case";
    EXPECT_GT(alpha->placeOf(alpha->Main).top(), alpha->placeOf(alpha->Main2).top() + 300)
        << "the panes under the strip";

    // A line in the hidden channel marks its tab; the own tab never.
    server.send(0, ":bob!b@h PRIVMSG #zeta :anyone?");
    // value(1) gives an empty string when there is no second tab, so polling is harmless while the
    // strip is being rebuilt.
    ASSERT_TRUE(waitFor([&] { return captions(alpha).value(1) == QStringLiteral("#zeta *"); }, 2000));
    EXPECT_EQ(keys(alpha), (QStringList{"#Alpha", "#zeta *"}));
    // Marks the shown window by hand; the mark is kept in the window though its own strip does not
    // show it.
    alpha->setNewMsg(true);
    zz::RefreshTabs();
    EXPECT_EQ(captions(alpha).value(0), QStringLiteral("#Alpha")) << "the own tab carries no mark";

    // The own tab only shows the window again.
    click(alpha, QStringLiteral("#Alpha"));
    EXPECT_EQ(shown(), QList<frmChannel*>{alpha.data()});

    // A click on the other tab moves the frame to that window.
    alpha->move(alpha->x() + 40, alpha->y() + 30);
    const QRect moved = alpha->geometry();
    click(alpha, QStringLiteral("#zeta *"));
    EXPECT_EQ(shown(), QList<frmChannel*>{zeta.data()});
    EXPECT_EQ(zeta->geometry(), moved);
    EXPECT_EQ(zz::State().ActiveChatWindow.data(), zeta.data());
    // The mark set by hand on #Alpha now shows because that window is hidden, while #zeta's mark
    // is gone since it is the one shown.
    EXPECT_EQ(keys(zeta), (QStringList{"#Alpha *", "#zeta"}));
}

TEST_F(ChannelTabsTest, EachWindowMarksItsOwnTabAndLaysOutAsItWouldAloneInAnEnlargedFrame) {
    signOn(true);
    QPointer<frmChannel> lobby = enter("#lobby");
    ASSERT_TRUE(lobby);
    // Measured before there is a strip or a second window, as the value the newcomer has to match.
    const int aloneGap = lobby->YGap;
    // The user makes the shared frame larger, then enters a second channel.
    lobby->resize(lobby->width() + 300, lobby->height() + 120);
    const QRect frame = lobby->geometry();
    QPointer<frmChannel> news = enter("#news");
    ASSERT_TRUE(news);
    EXPECT_EQ(news->geometry(), frame);
    EXPECT_EQ(news->YGap, aloneGap) << "the member column keeps its width";
    // With the frame 300 pixels wider, a column that grew in proportion would take room from the
    // chat pane; the extra width belongs to the text.
    EXPECT_LT(news->placeOf(news->members()).width(), news->placeOf(news->Main).width() / 2);
    // The active tab is marked, the other not.
    for (frmChannel* w : {lobby.data(), news.data()}) {
        // Brings each window forward in turn, so both are checked as the active one, including the
        // one that had been hidden.
        zz::ChannelTab(w->MyName, false);
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            EXPECT_EQ(w->Toolbar1->ButtonPressed(i), w->Toolbar1->ButtonKey(i) == QString::fromLatin1(w->MyName))
                << w->MyName.constData() << " tab " << i;
        EXPECT_EQ(w->geometry(), frame) << "switching keeps the frame";
        // The input frame stands whole inside its pane, to the last pixel of its box.
        EXPECT_LE(w->Main->geometry().bottom(), w->height() - 1);
        // QRect::bottom() is top + height - 1, so a child that exactly fills a parent 100 high
        // ends at 99. Each box is measured within its own parent, which is why the limit is that
        // parent's height less one.
        EXPECT_LE(w->ChatFrame->geometry().bottom(), w->Main->height() - 1);
        EXPECT_LE(w->Label->geometry().bottom(), w->ChatFrame->height() - 1);
    }
    // Closing the shown tab hands the same frame on.
    closeTab(news, QStringLiteral("#news"));
    ASSERT_TRUE(waitFor([&] { return lobby && lobby->isVisible(); }));
    EXPECT_EQ(lobby->geometry(), frame);
}

TEST_F(ChannelTabsTest, NoticesAndWhispersInAHiddenChannelMarkItsTabToo) {
    signOn(true);
    QPointer<frmChannel> hidden = enter("#hidden");
    QPointer<frmChannel> shownOne = enter("#shown");
    ASSERT_TRUE(hidden && shownOne);
    // These two replies are a names list and its end. They make the member list jane, gus and bob,
    // hence the wait for 3.
    server.send(0, ":srv 353 jane = #hidden :jane gus bob");
    server.send(0, ":srv 366 jane #hidden :End of /NAMES list.");
    ASSERT_TRUE(waitFor([&] { return hidden->members()->MemberCount() == 3; }));
    const char* lines[] = {":bob!b@h NOTICE #hidden :a channel notice", ":gus!g@h WHISPER #hidden gus,jane :a whisper"};
    for (const char* line : lines) {
        // Cleared before each line, otherwise the mark left by the notice would already satisfy
        // the wait for the whisper.
        hidden->setNewMsg(false);
        zz::RefreshTabs();
        ASSERT_EQ(captions(shownOne).value(0), QStringLiteral("#hidden"));
        server.send(0, line);
        EXPECT_TRUE(waitFor([&] { return captions(shownOne).value(0) == QStringLiteral("#hidden *"); }, 2000)) << line;
    }
}

TEST_F(ChannelTabsTest, AChannelEnteredDuringTheAutomaticJoinStaysMinimisedAndTheOthersGiveUpTheFrame) {
    // With no notification area a minimised window stays in the task list, so isMinimized can be
    // checked instead of an icon.
    frmChannel::setTrayAvailableForTesting(0);
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    ASSERT_TRUE(one && one->isVisible());
    // Set only after #one has been entered, so that #one opens normally and #two counts as part of
    // the automatic join.
    zz::State().AutoJoining = true;
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->isMinimized()) << "not brought forward";
    EXPECT_FALSE(one->isVisible()) << "hidden all the same";
    zz::State().AutoJoining = false;
}

TEST_F(ChannelTabsTest, AlreadyInTheChannelBringsItsTabForward) {
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    // The move happens without a tab switch, so the stored frame is out of date until the program
    // reads the shown window again.
    two->move(two->x() + 20, two->y() + 10);
    const QRect place = two->geometry();
    // The numeric arrives for a hidden channel whose window exists; it is answered by showing that
    // window, not by opening another.
    server.send(0, ":srv 927 jane #one :You are already in that channel");
    ASSERT_TRUE(waitFor([&] { return one->isVisible(); }));
    EXPECT_EQ(shown(), QList<frmChannel*>{one.data()});
    EXPECT_EQ(one->geometry(), place) << "the frame is stored from the shown window first";
}

TEST_F(ChannelTabsTest, TheCloseRequestOnAMarkedTabLeavesThatChannel) {
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    server.send(0, ":bob!b@h PRIVMSG #one :hello");
    ASSERT_TRUE(waitFor([&] { return captions(two).contains(QStringLiteral("#one *")); }));
    closeTab(two, QStringLiteral("#one *"));
    // By now the tab's key is "#one *", yet the PART line must carry the bare channel name.
    ASSERT_TRUE(server.expectLine(0, exact("PART #one")));
    // The QPointer turns null only once the window is really deleted, which can be later than the
    // PART line.
    ASSERT_TRUE(waitFor([&] { return !one; }));
    EXPECT_EQ(zz::FindWindowIndex("#one"), 0);
    EXPECT_FALSE(two->TabStripShown) << "one channel left: the strip goes";
    EXPECT_FALSE(two->Main2->isVisibleTo(two));
    EXPECT_EQ(shown(), QList<frmChannel*>{two.data()});
}

// A window closed from its own tab is unloaded at once but deleted only after the strip was rebuilt.
TEST_F(ChannelTabsTest, ClosingAWindowFromItsOwnTabDefersItsDeletion) {
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    closeTab(two, QStringLiteral("#one"));
    ASSERT_TRUE(waitFor([&] { return !one; }));
    // The bar is watched as well, because it belongs to the window and has to go with it.
    QPointer<Dovecrest> bar = two->Toolbar1;
    emit bar->ButtonClose(2, QStringLiteral("#two")); // the own tab, as a bar with close boxes on it would
    // The bar is a child of the window being closed and is still emitting its signal here.
    // Deleting the window inside the slot would destroy the sender in the middle of its own call.
    EXPECT_TRUE(two) << "still there for the rebuild that follows";
    ASSERT_TRUE(server.expectLine(0, exact("PART #two")));
    ASSERT_TRUE(waitFor([&] { return !two && !bar; }));
    EXPECT_EQ(zz::FindWindowIndex("#two"), 0);
}

TEST_F(ChannelTabsTest, ClosingTheShownWindowHandsTheFrameToTheNextChannel) {
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    // Moved away from the shared place, so that #one can match it only by taking it over from the
    // closing window.
    two->move(two->x() + 25, two->y() + 15);
    const QRect place = two->geometry();
    two->close();
    ASSERT_TRUE(server.expectLine(0, exact("PART #two")));
    EXPECT_EQ(shown(), QList<frmChannel*>{one.data()});
    EXPECT_EQ(one->geometry(), place);
    EXPECT_FALSE(one->TabStripShown);
}

TEST_F(ChannelTabsTest, TheFramesStateTravelsAndAMinimisedFrameOpensNormal) {
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    // Kept before maximising, as the size the window must come back to at the end.
    const QRect normal = two->geometry();
    two->showMaximized();
    ASSERT_TRUE(waitFor([&] { return two->isMaximized(); }));
    click(two, QStringLiteral("#one"));
    // 2 stands for maximised and 1, used further down, for minimised. The state is stored from the
    // window being left and then applied to the one coming forward.
    EXPECT_EQ(zz::State().SharedChannelFrame.WindowState, 2);
    EXPECT_TRUE(one->isMaximized()) << "opened maximised like the window it replaces";
    EXPECT_FALSE(two->isVisible());

    // The last shown window minimised: the one brought forward opens normal at the last normal place.
    one->showNormal();
    ASSERT_TRUE(waitFor([&] { return !one->isMaximized(); }));
    // Written by hand to pretend that the last shown window was minimised. A window brought
    // forward must not copy that state, or the click would seem to do nothing.
    zz::State().SharedChannelFrame.WindowState = 1;
    zz::ChannelTab("#two", false);
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(two->isMinimized());
    EXPECT_FALSE(two->isMaximized());
    EXPECT_EQ(two->size(), normal.size());
}

TEST_F(ChannelTabsTest, ButtonsWiderThanTheStripGetArrowsThatStopAtEitherEnd) {
    signOn(true);
    const char* names[] = {"#a-rather-long-channel-name", "#b-rather-long-channel-name", "#c-rather-long-channel-name",
                           "#d-rather-long-channel-name", "#e-rather-long-channel-name"};
    QPointer<frmChannel> last;
    for (const char* n : names)
        last = enter(n);
    ASSERT_TRUE(last);
    // Narrow enough that five long captions cannot fit; RefreshTab then works out anew whether the
    // arrows are needed.
    last->resize(400, last->height());
    last->RefreshTab();
    ASSERT_TRUE(last->Main3->isVisibleTo(last)) << "the arrows appear";
    const QRect strip = last->placeOf(last->Main2);
    // The arrows take their room from the strip, so the tabs have only the strip's width less that
    // of the arrows.
    const int visible = strip.width() - last->placeOf(last->Main3).width();
    // One press moves the bar by 35 pixels, expressed in twips: at 15 twips per pixel that is 525.
    const int step = frmChannel::ToTwips(35);
    EXPECT_EQ(last->toolbarPlace().left(), 0);

    int moves = 0;
    // The limit of 100 keeps the loop finite should the bar never stop; normally the break ends
    // it.
    for (int i = 0; i < 100; ++i) {
        const int before = last->toolbarPlace().left();
        // The scroll bar serves as two buttons: 2 is a press on the right arrow, 0 on the left, 1
        // is rest. It must return to 1 after each press, because Qt reports no change when the
        // same value is set again.
        last->HScroll->setValue(2);
        EXPECT_EQ(last->HScroll->value(), 1) << "the arrows rest in the middle";
        if (last->toolbarPlace().left() == before) break;
        EXPECT_EQ(last->toolbarPlace().left(), before - step);
        ++moves;
    }
    const QRect bar = last->toolbarPlace();
    EXPECT_GT(moves, 0);
    // Together with the next check this pins the stop to the first step that brought the right end
    // inside. With 3000 visible and a step of 525, the end must lie from 2475 to 2999.
    EXPECT_LT(bar.left() + bar.width(), visible) << "stopped once the right end is inside";
    EXPECT_GE(bar.left() + bar.width() + step, visible);
    for (int i = 0; i < 100 && last->toolbarPlace().left() != 0; ++i)
        last->HScroll->setValue(0);
    EXPECT_EQ(last->toolbarPlace().left(), 0);
    // One press more than needed, to show that the bar does not run past its left end.
    last->HScroll->setValue(0);
    EXPECT_EQ(last->toolbarPlace().left(), 0) << "the left arrow stops at 0";
}

TEST_F(ChannelTabsTest, WithTheTabSettingOffEveryWindowStandsAlone) {
    signOn(false);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(shown().size(), 2);
    for (frmChannel* w : {one.data(), two.data()}) {
        EXPECT_FALSE(w->TabStripShown);
        EXPECT_FALSE(w->Main2->isVisibleTo(w));
    }
    // The functions of the shared frame are called one after another with the setting off. They
    // must leave both windows alone; DeleteTab in particular must not remove #one.
    zz::ChannelTab("#one", true);
    zz::RefreshTabs();
    zz::ChannelTabIcon();
    zz::DeleteTab("#one");
    EXPECT_EQ(shown().size(), 2);
    EXPECT_TRUE(one);
    EXPECT_FALSE(one->HasIcon());
}

// --- the window's own icon ---

TEST_F(ChannelTabsTest, AMinimisedWindowLivesInTheTrayRestoresOnDoubleClickAndLeavesOnRightClick) {
    // Forces a notification area, so the result does not depend on the desktop the test runs on.
    frmChannel::setTrayAvailableForTesting(1);
    signOn(false);
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    w->showMinimized();
    ASSERT_TRUE(waitFor([&] { return w->HasIcon(); }));
    EXPECT_FALSE(w->isVisible()) << "hidden behind its icon";
    EXPECT_EQ(w->CurrentIcon(), 34);
    EXPECT_TRUE(w->IconTip().startsWith(QStringLiteral("#room")));
    // The timer that drives the icon's pictures runs only while there is an icon; restoring the
    // window has to stop it.
    EXPECT_TRUE(w->BrushIcon->isActive());

    // Marked as unread so that the restore can be seen to clear the mark.
    w->setNewMsg(true);
    // TrayMessage takes Windows mouse message numbers; 515 is the left double click.
    w->TrayMessage(515);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_FALSE(w->HasIcon());
    EXPECT_FALSE(w->BrushIcon->isActive());
    EXPECT_FALSE(w->NewMsg());
    EXPECT_EQ(zz::State().ActiveChatWindow.data(), w.data());

    w->showMinimized();
    ASSERT_TRUE(waitFor([&] { return w->HasIcon(); }));
    w->TrayMessage(512); // a plain move over the icon
    EXPECT_TRUE(w->HasIcon());
    // 517 is the release of the right button, which leaves the channel instead of restoring the
    // window.
    w->TrayMessage(517);
    ASSERT_TRUE(server.expectLine(0, exact("PART #room")));
    EXPECT_TRUE(waitFor([&] { return !w; }));
}

TEST_F(ChannelTabsTest, WithoutANotificationAreaTheWindowStaysMinimisedInTheTaskList) {
    frmChannel::setTrayAvailableForTesting(0);
    signOn(false);
    QPointer<frmChannel> w = enter("#room");
    ASSERT_TRUE(w);
    w->showMinimized();
    ASSERT_TRUE(waitFor([&] { return w->isMinimized(); }));
    // The window may react to being minimised through queued events. Unless they run first, the
    // checks below could pass before it had a chance to hide.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(); // what the window does on being minimised
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->HasIcon());
}

TEST_F(ChannelTabsTest, AMinimisedTabbedWindowSendsEveryChannelToTheTray) {
    frmChannel::setTrayAvailableForTesting(1);
    signOn(true);
    QPointer<frmChannel> one = enter("#one");
    QPointer<frmChannel> two = enter("#two");
    ASSERT_TRUE(one && two);
    // Only #two is minimised here, but #one, already hidden behind it, must get an icon too or
    // there would be no way back to it.
    two->showMinimized();
    ASSERT_TRUE(waitFor([&] { return one->HasIcon() && two->HasIcon(); }));
    EXPECT_TRUE(shown().isEmpty());
    // A double click on the hidden tab's icon brings it forward in the frame, the others stay away.
    one->TrayMessage(515);
    EXPECT_EQ(shown(), QList<frmChannel*>{one.data()});
    EXPECT_FALSE(one->HasIcon());
    EXPECT_FALSE(two->HasIcon()) << "bringing a tab forward removes the icons of the others";
    EXPECT_FALSE(one->isMinimized());
}

// The icon's pictures tick by tick, from what the member events set.
TEST(ChannelIcon, JoinsAndDeparturesAnimateAndRestOnTheirPictures) {
    frmChannel::setTrayAvailableForTesting(1);
    // A plain TEST has no fixture to start from a clean slate, so state left by earlier tests is
    // dropped here.
    zz::ResetProgramState();
    frmChannel w;
    w.show();
    w.AddIcon();
    ASSERT_TRUE(w.HasIcon());
    // Each tick is called by hand and the picture noted after it. Nothing in this test runs the
    // event loop, so the icon's own timer cannot add ticks in between.
    auto ticks = [&](int n) {
        QList<int> seen;
        for (int i = 0; i < n; ++i) {
            w.BrushIconTick();
            seen << w.CurrentIcon();
        }
        return seen;
    };
    // The rows run in order on the same window, each starting from the picture the previous one
    // rests on: 34, 11, 11, 34 and again 34. Moving a row changes what the next one should show.
    struct Case {
        const char* what;
        int event;
        QList<int> pictures;
        int rest;
    } cases[] = {
        {"a join while 34 rests", 3, {34, 35, 36, 11}, 11},
        {"another join while 11 rests", 3, {36, 11, 11}, 11},
        {"a departure while 11 rests", 10, {34, 34}, 34},
        {"a departure while 34 rests", 10, {36, 34, 34}, 34},
    };
    for (const Case& c : cases) {
        w.JoinPartEvent = c.event;
        EXPECT_EQ(ticks(int(c.pictures.size())), c.pictures) << c.what;
        EXPECT_EQ(w.BaseIcon, c.rest) << c.what;
        // A finished event drops below 1, which leaves the icon free for blinking or the next
        // event.
        EXPECT_LT(w.JoinPartEvent, 1) << c.what;
    }

    // Five marked blinks: the alternate picture of the resting one on every other tick.
    w.BlinkCount = 5;
    w.BlinkPhase = false;
    // One blink takes two ticks, so five take 10; the two extra ticks show that it stops by
    // itself.
    const QList<int> blinks = ticks(12);
    EXPECT_EQ(blinks.count(37), 5) << "37 alternates with 34";
    EXPECT_EQ(w.BlinkCount, 0);
    // Endless blinking until the icon goes.
    w.BlinkCount = 6;
    // A count of 6 is not used up: 20 ticks give 20 / 2 = 10 alternate pictures and the count
    // stays at 6.
    EXPECT_EQ(ticks(20).count(37), 10);
    EXPECT_EQ(w.BlinkCount, 6);
    w.DeleteIcon();
    EXPECT_FALSE(w.BrushIcon->isActive());
    // A step set while there is no icon waits for it.
    w.JoinPartEvent = 3;
    w.AddIcon();
    EXPECT_EQ(w.BlinkCount, -1) << "adding the icon ends any blinking";
    // The last departure left 34 at rest, so the waiting join begins like the first row of the
    // table.
    EXPECT_EQ(ticks(3), (QList<int>{34, 35, 36}));
    // There is no TearDown here, so the override has to be lifted by the test itself.
    frmChannel::setTrayAvailableForTesting(-1);
}

TEST(ChannelIcon, UnreadTextBlinksTheIconOrFlashesTheWindow) {
    frmChannel::setTrayAvailableForTesting(1);
    zz::ResetProgramState();
    // The setting is global, so its value is kept here and put back at the end.
    const bool flash = zz::AppSettings.Flash;
    {
        // "Flash" off: a minimised window blinks five times per marked message and drops the mark.
        zz::AppSettings.Flash = false;
        frmChannel w;
        // The window's own timer is stopped so that only the ticks called below count.
        w.Timer3->stop();
        w.showMinimized();
        w.setNewMsg(true);
        for (int i = 0; i < 21; ++i)
            w.Timer3Tick();
        EXPECT_EQ(w.BlinkCount, 5);
        EXPECT_FALSE(w.NewMsg());
        // A visible window keeps its mark.
        w.showNormal();
        w.setNewMsg(true);
        // Twice as many ticks as in the minimised case, so the mark is not kept merely for lack of
        // time.
        for (int i = 0; i < 42; ++i)
            w.Timer3Tick();
        EXPECT_TRUE(w.NewMsg());
    }
    {
        // "Flash" on: hidden behind its icon it blinks endlessly; shown but not read it flashes.
        zz::AppSettings.Flash = true;
        frmChannel w;
        w.Timer3->stop();
        QSignalSpy flashed(&w, &frmChannel::Flashed);
        w.setNewMsg(true);
        w.hide();
        for (int i = 0; i < 21; ++i)
            w.Timer3Tick();
        // 6 is the endless count, against 5 with the setting off, where the mark is dropped as
        // well.
        EXPECT_EQ(w.BlinkCount, 6);
        EXPECT_TRUE(w.NewMsg()) << "the mark stays until the window is restored";
        EXPECT_EQ(flashed.count(), 0);
        // Takes the focus, so that the channel window is shown but not the active one, which is
        // the case that flashes.
        QWidget other;
        other.show();
        w.show();
        other.activateWindow();
        waitFor([&] { return other.isActiveWindow(); }, 2000); // a platform without focus leaves it as it is
        // Where the platform did not move the focus, this part is skipped, since the window would
        // count as read.
        if (!w.isActiveWindow()) {
            for (int i = 0; i < 21; ++i)
                w.Timer3Tick();
            // One flash for 21 ticks, not one per tick.
            EXPECT_EQ(flashed.count(), 1);
            EXPECT_TRUE(w.NewMsg());
        }
        w.activateWindow();
        // Being visible is not enough to count as read; the window must be active before the tick
        // that clears the mark.
        ASSERT_TRUE(waitFor([&] { return w.isActiveWindow(); }, 2000));
        w.Timer3Tick();
        EXPECT_FALSE(w.NewMsg()) << "read within one tick";
    }
    zz::AppSettings.Flash = flash;
    frmChannel::setTrayAvailableForTesting(-1);
}

} // namespace
