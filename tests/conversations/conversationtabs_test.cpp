// Conversation tabs with the main window signed on to the scripted server: a window hands its place
// to another conversation and parks itself as a tab, tabs sorted by nickname with " *" on contacts
// that have unread lines, the close request, the state that travels, and the arrows.
#include "tests/conversations/conversationfixture.h"
#include "tests/support/testenv.h"

#include "dovecrest/dovecrest.h"
#include "zuriziziz/chattext/irchistory.h"
#include "zuriziziz/chattext/ircsender.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/contacts/contactmodel.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>

using namespace zztest;

namespace {

// Signs on with the plain script and turns tabs on before each test. The helpers look up rows and
// windows by nickname on every call, because a tab switch normally destroys one window and creates
// another. Tests therefore hold windows in QPointer and treat its turning null as the sign that a
// window was unloaded.
class ConversationTabsTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        signOn(plainScript());
        zz::AppSettings.TabMessages = true;
    }
    void TearDown() override {
        // Each window goes through its own close handling, and the resulting events are processed,
        // while the rows and main window still exist. The base class then deletes whatever is
        // left.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmMessage*>(w)) m->close();
        QApplication::processEvents();
        ConversationTest::TearDown();
    }
    IRCContact* row(const QString& nick) { return main->BuddyList->Contact(nick); }
    frmMessage* windowOf(const QString& nick) {
        IRCContact* r = row(nick);
        // Gives null both when the row is missing and when it has no message window, which is how
        // tests check that a parked contact has none.
        return r ? dynamic_cast<frmMessage*>(r->MessageWindow.get()) : nullptr;
    }
    static QStringList keys(frmMessage* w) {
        QStringList k;
        // Toolbar buttons are numbered from 1, so the loop includes ButtonCount itself.
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            k << w->Toolbar1->ButtonKey(i);
        return k;
    }
    static QStringList captions(frmMessage* w) {
        QStringList k;
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            k << w->Toolbar1->ButtonCaption(i);
        return k;
    }
    static int indexOf(frmMessage* w, const QString& caption) {
        for (int i = 1; i <= w->Toolbar1->ButtonCount(); ++i)
            if (w->Toolbar1->ButtonCaption(i) == caption) return i;
        ADD_FAILURE() << "no tab " << caption.toStdString();
        // Zero is free to mean "not found" because buttons start at 1. The callers skip their
        // signal on it, and the test is already marked as failed.
        return 0;
    }
    static void click(frmMessage* w, const QString& caption) {
        // Emits the toolbar's signal directly with the button's index and key, so no mouse
        // position or visible button is needed.
        if (const int i = indexOf(w, caption)) emit w->Toolbar1->ButtonClick(i, w->Toolbar1->ButtonKey(i));
    }
    static void closeTab(frmMessage* w, const QString& caption) {
        if (const int i = indexOf(w, caption)) emit w->Toolbar1->ButtonClose(i, w->Toolbar1->ButtonKey(i));
    }
};

TEST_F(ConversationTabsTest, ASecondConversationTakesThePlaceAndShowsBothTabsInNameOrder) {
    QPointer<frmMessage> first = open(QStringLiteral("zack"));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->TabStripShown) << "one conversation: no strip";
    // The shift moves the window off its default position, so the geometry check below can't pass
    // merely because new windows open in the same spot.
    first->move(first->x() + 30, first->y() + 20);
    const QRect place = first->geometry();
    first->history()->Text(QStringLiteral("from before"));
    first->sender()->TextToInsert(QStringLiteral("not sent yet"));
    contact(QStringLiteral("Bea"), true, 1);

    main->BuddyList->Message(QStringLiteral("Bea")); // opened from the contact list
    // The guarded pointer turns null only when the window is really destroyed; a hidden window
    // would fail here.
    ASSERT_TRUE(waitFor([&] { return !first; })) << "the window that gives up its place is unloaded";
    // A parked conversation is a row with WindowTab set and WindowOpen cleared. The switching flag
    // must also be down again once the change is over.
    EXPECT_TRUE(row(QStringLiteral("zack"))->WindowTab);
    EXPECT_FALSE(row(QStringLiteral("zack"))->WindowOpen);
    EXPECT_FALSE(zz::State().MessageTabSwitching);
    QPointer<frmMessage> bea = windowOf(QStringLiteral("Bea"));
    ASSERT_TRUE(bea);
    EXPECT_TRUE(bea->isVisible());
    EXPECT_EQ(bea->geometry(), place) << "opened at the place of the first";
    EXPECT_TRUE(bea->TabStripShown);
    EXPECT_EQ(keys(bea), (QStringList{"Bea", "zack"})) << "sorted without regard to case";
    EXPECT_TRUE(QFile::exists(frmMessage::HistoryFile(QStringLiteral("zack"))));

    // Back to the parked tab: its window comes back with its text and its unsent input.
    click(bea, QStringLiteral("zack"));
    ASSERT_TRUE(waitFor([&] { return !bea; }));
    QPointer<frmMessage> again = windowOf(QStringLiteral("zack"));
    ASSERT_TRUE(again);
    // The first window is gone by now, so the text and the draft must have been kept outside it
    // and loaded into this new one.
    EXPECT_TRUE(again->history()->TextPlain().contains(QStringLiteral("from before")));
    EXPECT_EQ(again->sender()->TextPlain(), QStringLiteral("not sent yet"));
    EXPECT_EQ(keys(again), (QStringList{"Bea", "zack"}));
    EXPECT_EQ(again->geometry(), place);
}

TEST_F(ConversationTabsTest, AParkedContactsLineMarksItsTabAndTheOwnTabIsNeverMarked) {
    QPointer<frmMessage> first = open(QStringLiteral("ann"));
    contact(QStringLiteral("bob"), true, 1);
    first->ProcessTab(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return !first; }));
    QPointer<frmMessage> bob = windowOf(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    // The contact has no window at this point, so the line has to wait on its row.
    feed({":ann!a@h PRIVMSG jane :are you there?"});
    ASSERT_TRUE(row(QStringLiteral("ann"))->HasMessages()) << "the parked row queues the line";
    // The mark arrives on a timer rather than with the line itself, hence the polling with a
    // longer limit.
    ASSERT_TRUE(waitFor([&] { return captions(bob).contains(QStringLiteral("ann *")); }, 2000))
        << "the tray's tick brings the mark";
    // The mark is part of the button's key as well as its caption, so code that turns a key into a
    // nickname has to strip it.
    EXPECT_EQ(keys(bob), (QStringList{"ann *", "bob"}));
    EXPECT_EQ(captions(bob).value(1), QStringLiteral("bob"));

    // A click on the own tab only shows the window.
    click(bob, QStringLiteral("bob"));
    // The guard is tested first because a wrong switch would have destroyed the window.
    EXPECT_TRUE(bob && bob->isVisible());
    EXPECT_FALSE(windowOf(QStringLiteral("ann")));

    // The marked tab brings the conversation back with the queued line shown.
    click(bob, QStringLiteral("ann *"));
    // The window is looked up afresh on each poll: it doesn't exist at first, and it must be both
    // present and visible before its text is read.
    ASSERT_TRUE(
        waitFor([&] { return windowOf(QStringLiteral("ann")) && windowOf(QStringLiteral("ann"))->isVisible(); }));
    EXPECT_TRUE(waitFor([&] {
        return windowOf(QStringLiteral("ann"))->history()->TextPlain().contains(QStringLiteral("are you there?"));
    }));
}

TEST_F(ConversationTabsTest, TheCloseRequestEndsAMarkedTabsConversationAndIgnoresTheOwnTab) {
    QPointer<frmMessage> first = open(QStringLiteral("ann"));
    contact(QStringLiteral("bob"), true, 1);
    contact(QStringLiteral("cy"), true, 1);
    first->ProcessTab(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return !first; }));
    QPointer<frmMessage> bob = windowOf(QStringLiteral("bob"));
    // Switching from ann to bob to cy leaves two parked tabs beside the open one, so one can be
    // closed while the strip still has a reason to show.
    bob->ProcessTab(QStringLiteral("cy"));
    ASSERT_TRUE(waitFor([&] { return !bob; }));
    QPointer<frmMessage> cy = windowOf(QStringLiteral("cy"));
    ASSERT_TRUE(cy);
    EXPECT_EQ(keys(cy), (QStringList{"ann", "bob", "cy"}));
    // Queuing the event on the row and refreshing by hand brings up the mark at once, without
    // waiting for the timer.
    row(QStringLiteral("ann"))->AddEvent(QStringLiteral("ann PRIVMSG jane :hi"), false);
    cy->RefreshTab();

    closeTab(cy, QStringLiteral("ann *"));
    EXPECT_FALSE(row(QStringLiteral("ann"))->WindowTab) << "the mark is not part of the nickname";
    EXPECT_EQ(keys(cy), (QStringList{"bob", "cy"}));
    closeTab(cy, QStringLiteral("cy"));
    EXPECT_TRUE(cy);
    EXPECT_TRUE(cy->isVisible()) << "the own tab's close request does nothing";
    // With bob gone only cy's own conversation remains, and a single conversation shows no strip.
    closeTab(cy, QStringLiteral("bob"));
    EXPECT_FALSE(cy->TabStripShown);
}

TEST_F(ConversationTabsTest, AConversationWithADirectLinkIsOnlyHiddenAndItsTabCloseEndsTheLink) {
    QPointer<frmMessage> linked = open(QStringLiteral("ann"));
    linked->history()->Text(QStringLiteral("over the link"));
    // Only the flag is set and no real connection is made; the flag alone decides that the switch
    // hides the window instead of unloading it.
    linked->LinkConnected = true; // as a direct chat that is up
    contact(QStringLiteral("bob"), true, 1);
    linked->ProcessTab(QStringLiteral("bob"));
    // Accepts either outcome so that the wait ends in both cases; the assertions after it tell
    // hidden from destroyed.
    ASSERT_TRUE(zztest::waitFor([&] { return !linked || !linked->isVisible(); }));
    // Forces through any deletion already scheduled. Without it, a window about to be destroyed
    // could still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(linked) << "hidden, not unloaded";
    EXPECT_FALSE(linked->isVisible());
    EXPECT_TRUE(linked->LinkConnected);
    EXPECT_TRUE(row(QStringLiteral("ann"))->WindowHidden);
    QPointer<frmMessage> bob = windowOf(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    EXPECT_EQ(keys(bob), (QStringList{"ann", "bob"}));

    // Its tab brings the same window back.
    click(bob, QStringLiteral("ann"));
    ASSERT_TRUE(waitFor([&] { return !bob; }));
    // Compares the pointers themselves: it must be the very same window, since a rebuilt one would
    // have lost the link.
    EXPECT_EQ(windowOf(QStringLiteral("ann")), linked.data());
    EXPECT_TRUE(linked->isVisible());
    EXPECT_TRUE(linked->LinkConnected);

    // Hidden again, then closed from the other window's strip: unloaded, the link ended.
    linked->ProcessTab(QStringLiteral("bob"));
    // The earlier bob window was destroyed by the switch back, so the variable has to be pointed
    // at the new one.
    bob = windowOf(QStringLiteral("bob"));
    ASSERT_TRUE(bob && linked);
    closeTab(bob, QStringLiteral("ann"));
    // Closing the tab must destroy the hidden window, not just take its button off the strip, and
    // both row flags must be cleared with it.
    EXPECT_TRUE(waitFor([&] { return !linked; }));
    EXPECT_FALSE(row(QStringLiteral("ann"))->WindowTab);
    EXPECT_FALSE(row(QStringLiteral("ann"))->WindowHidden);
}

TEST_F(ConversationTabsTest, ATabSwitchKeepsTheFilesEvenWhenClosingClearsThem) {
    // With this setting on, an ordinary close clears the stored text. A tab switch also closes the
    // window but must leave the files, as the conversation is rebuilt from them.
    zz::AppSettings.ClearMessageBoxes = true;
    QPointer<frmMessage> first = open(QStringLiteral("ann"));
    first->history()->Text(QStringLiteral("keep me"));
    first->sender()->TextToInsert(QStringLiteral("draft"));
    contact(QStringLiteral("bob"), true, 1);
    first->ProcessTab(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return !first; }));
    // Reads the files directly instead of switching back, so the check doesn't depend on how a
    // window reloads them.
    QFile history(frmMessage::HistoryFile(QStringLiteral("ann")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_TRUE(history.readAll().contains("keep me"));
    QFile input(frmMessage::InputFile(QStringLiteral("ann")));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_TRUE(input.readAll().contains("draft"));
}

TEST_F(ConversationTabsTest, TheStateTravelsAndAMinimisedWindowHandsOverANormalOne) {
    QPointer<frmMessage> first = open(QStringLiteral("ann"));
    // The size is taken before maximising and serves as the expected size at the end of the test.
    const QSize normal = first->size();
    contact(QStringLiteral("bob"), true, 1);
    first->showMaximized();
    ASSERT_TRUE(waitFor([&] { return first->isMaximized(); }));
    first->ProcessTab(QStringLiteral("bob"));
    ASSERT_TRUE(waitFor([&] { return !first; }));
    QPointer<frmMessage> bob = windowOf(QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    EXPECT_TRUE(bob->isMaximized());

    bob->showNormal();
    ASSERT_TRUE(waitFor([&] { return !bob->isMaximized(); }));
    bob->resize(normal); // the test platform does not give back the size from before maximising
    bob->showMinimized();
    ASSERT_TRUE(waitFor([&] { return bob->isMinimized(); }));
    // The switch starts from a minimised window, yet the new one must come up neither minimised
    // nor maximised, at the last normal size. A copied minimised state would leave the user with
    // no visible conversation.
    bob->ProcessTab(QStringLiteral("ann"));
    ASSERT_TRUE(waitFor([&] { return !bob; }));
    QPointer<frmMessage> ann = windowOf(QStringLiteral("ann"));
    ASSERT_TRUE(ann);
    EXPECT_FALSE(ann->isMinimized());
    EXPECT_FALSE(ann->isMaximized());
    EXPECT_EQ(ann->size(), normal) << "at the last normal place";
}

TEST_F(ConversationTabsTest, ArrowsAppearForWideTabsAndStopAtEitherEnd) {
    QPointer<frmMessage> w = open(QStringLiteral("a-contact-with-a-long-name"));
    for (const char* n : {"b-contact-with-a-long-name", "c-contact-with-a-long-name", "d-contact-with-a-long-name",
                          "e-contact-with-a-long-name"}) {
        // Each pass parks the current window and follows the new one, so the strip ends up with
        // five long captions.
        contact(QString::fromLatin1(n), true, 1);
        w->ProcessTab(QString::fromLatin1(n));
        ASSERT_TRUE(waitFor([&] { return !w; }));
        w = windowOf(QString::fromLatin1(n));
        ASSERT_TRUE(w);
    }
    // Narrowing the window makes the five tabs wider than the strip, which is the condition for
    // the arrows to appear.
    w->resize(380, w->height());
    w->RefreshTab();
    ASSERT_TRUE(w->Main3->isVisibleTo(w));
    // The room for tabs is the strip's width less the part taken by the arrows. Places are in
    // twips, so the step of 35 pixels is converted before they are compared.
    const int visible = w->placeOf(w->Main2).width() - w->placeOf(w->Main3).width();
    const int step = frmMessage::ToTwips(35);
    for (int i = 0; i < 100; ++i) {
        const int before = w->placeOf(w->Toolbar1).left();
        // The scroll bar serves as a pair of arrow buttons resting at 1: setting 2 moves the tabs
        // one step left, and the value springs back to 1 so that the next press registers as a
        // change.
        w->HScroll->setValue(2);
        EXPECT_EQ(w->HScroll->value(), 1);
        // An unchanged position means the end is reached. The limit of 100 only keeps a bar that
        // never stops from hanging the test.
        if (w->placeOf(w->Toolbar1).left() == before) break;
    }
    const QRect bar = w->placeOf(w->Toolbar1);
    EXPECT_LT(bar.left(), 0);
    EXPECT_LT(bar.left() + bar.width(), visible);
    // Scrolling must stop at the first step that brings the bar's right end inside the visible
    // part. In pixels, a bar 600 wide with 300 visible stops after 9 steps: left is -315 and the
    // right end 285, while one step earlier it was 320.
    EXPECT_GE(bar.left() + bar.width() + step, visible);
    for (int i = 0; i < 100 && w->placeOf(w->Toolbar1).left() != 0; ++i)
        w->HScroll->setValue(0);
    // One more press at the left end must leave the bar at 0 and not push it beyond.
    w->HScroll->setValue(0);
    EXPECT_EQ(w->placeOf(w->Toolbar1).left(), 0);
}

TEST_F(ConversationTabsTest, WithTheTabSettingOffNoStripIsShown) {
    // Overrides the value set in SetUp before any window opens, so the window never sees tabs
    // turned on.
    zz::AppSettings.TabMessages = false;
    QPointer<frmMessage> ann = open(QStringLiteral("ann"));
    row(QStringLiteral("ann"))->WindowTab = false;
    IRCContact* bob = contact(QStringLiteral("bob"), true, 1);
    bob->WindowTab = true; // a tab left from before the setting changed
    // The refresh has a row flagged as a tab to work with, so an empty toolbar shows that the
    // setting outweighs the flag.
    ann->RefreshTab();
    EXPECT_FALSE(ann->TabStripShown);
    EXPECT_FALSE(ann->Main2->isVisibleTo(ann));
    EXPECT_EQ(ann->Toolbar1->ButtonCount(), 0);
}

} // namespace
