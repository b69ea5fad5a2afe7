// The member list control's menus and selection, and the operator panel as a control: which item
// raises which event, the selection queries, the mouse release that may open the member menu, clicks
// that only ever add rows, dropped files, and the panel's buttons, captions and layout.
#include "dovecrest/dovecrest.h"
#include "zuriziziz/channels/ircmembers.h"
#include "zuriziziz/channels/operatorcontrols.h"
#include "zuriziziz/chattext/coolmenu.h"
#include "zuriziziz/core/programstate.h"

#include "tests/support/answerer.h"
#include "tests/support/testenv.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The control with rows a, b, c, d shown (in that order) and a test picker for its menus.
class MemberControlTest : public ::testing::Test {
protected:
    // The view catches up with the list in layout passes rather than inside Join, so the setup
    // waits until four rows are painted. Without that wait the first simulated click could land on
    // a viewport that has no rows yet.
    void SetUp() override {
        for (const char* n : {"a", "b", "c", "d"})
            list.Join(n, 0);
        list.resize(200, 300);
        list.show();
        list.Startup();
        ASSERT_TRUE(zztest::waitFor([&] { return list.PaintedCount() == 4; }, 2000));
    }
    // The picker is static and so outlives the test's own control. The tests hand it lambdas, one
    // of which captures locals by reference, so it is taken out before the next test can open a
    // menu through it.
    void TearDown() override { IRCMembers::SetMenuPickerForTesting(nullptr); }
    // The middle of a row in viewport coordinates, valid while the list is not scrolled: with a
    // row height of 16, row 2 gives y = 2 * 16 + 8 = 40. The row is a position and not a member,
    // so after a part the same number can mean another nickname.
    QPoint rowPoint(int row, int x = 30) const { return QPoint(x, row * list.RowHeight() + list.RowHeight() / 2); }
    // Events go to the viewport, where a scrolling view receives its mouse input. One call is a
    // press and a release, so a right click made here also exercises the MouseUp path.
    void click(int row, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(list.viewport(), b, mods, rowPoint(row));
    }

    IRCMembers list;
};

// The rows are clicked in the order d, a, c, yet the queries answer a, c, d: the result follows
// the list and not the clicks. Passing true separates the nicknames with spaces, the default with
// commas. With nothing selected, both forms and the focused member are empty.
TEST_F(MemberControlTest, SelectionQueriesGiveTheSelectedRowsInListOrder) {
    EXPECT_EQ(list.SelectedMembers(true), QByteArray());
    EXPECT_EQ(list.SelectedMembers(), QByteArray());
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(list.SelectedMember(), QByteArray());
    click(3);
    click(0, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    EXPECT_EQ(list.SelectedMembers(true), QByteArray("a c d"));
    EXPECT_EQ(list.SelectedMembers(), QByteArray("a,c,d"));
    EXPECT_EQ(list.SelectedCount(), 3);
    EXPECT_EQ(list.SelectedMember(), QByteArray("c")) << "the row clicked last has the focus";
    // A member leaving takes its row out of the selection and the focus.
    list.Part("c");
    EXPECT_EQ(list.SelectedMembers(), QByteArray("a,d"));
    // The focus does not slide to a neighbour when its row leaves, so there is no focused member
    // until the next click, although a and d are still selected.
    EXPECT_EQ(list.SelectedMember(), QByteArray());
    // Shift extends from the last clicked row.
    click(0);
    // With c gone the rows are a, b, d, so row 2 is now d. The range runs from a at row 0 to d and
    // takes in b, which was not selected before.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(list.SelectedMembers(true), QByteArray("a b d"));
}

TEST_F(MemberControlTest, SelectTopSelectsTheFirstRowOnlyWhenNothingIsSelected) {
    list.SelectTop();
    EXPECT_EQ(list.SelectedMembers(), QByteArray("a"));
    EXPECT_EQ(list.SelectedMember(), QByteArray("a"));
    list.SelectOnly("c");
    list.SelectTop();
    EXPECT_EQ(list.SelectedMembers(), QByteArray("c"));
    // A control without members: SelectTop must cope with there being no first row.
    IRCMembers empty;
    empty.SelectTop();
    EXPECT_EQ(empty.SelectedCount(), 0);
}

TEST_F(MemberControlTest, ClicksOnRowsOnlyEverSelectAndRaiseClickTwice) {
    QSignalSpy clicks(&list, &IRCMembers::Click);
    click(1);
    EXPECT_EQ(clicks.count(), 2) << "the row's click and the list's";
    click(2, Qt::ControlModifier);
    click(1, Qt::ControlModifier); // would take b out of the selection: every click on a row selects it
    EXPECT_EQ(list.SelectedMembers(), QByteArray("b,c"));
    clicks.clear();
    // The four rows end well above y = 250 in the 300 pixel high control, so this click hits empty
    // space. It clears the selection, but only the list's own Click is raised, not a row's.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(30, 250));
    EXPECT_EQ(clicks.count(), 1) << "a click below the rows is the list's only";
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(list.SelectedMember(), QByteArray()) << "the focus left on a row that is no longer selected";
    QSignalSpy doubles(&list, &IRCMembers::DblClick);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowPoint(0));
    EXPECT_EQ(doubles.count(), 1);
}

// The handlers take their arguments by reference, as the signals declare them, and just record the
// values. KeyDown and KeyUp carry key codes while KeyPress carries characters, so the same key
// shows up as two different numbers.
TEST_F(MemberControlTest, KeysArePassedOnAndTheArrowsMoveTheSelection) {
    QList<int> downs, ups, chars;
    QObject::connect(&list, &IRCMembers::KeyDown, [&](int16_t& k, int16_t&) { downs << k; });
    QObject::connect(&list, &IRCMembers::KeyUp, [&](int16_t& k, int16_t&) { ups << k; });
    QObject::connect(&list, &IRCMembers::KeyPress, [&](int16_t& a) { chars << a; });
    QSignalSpy clicks(&list, &IRCMembers::Click);
    list.SelectOnly("a");
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
    // Down moves the single selection from a to b; Shift+Down then keeps b as the fixed end and
    // extends to c, which takes the focus. Each of the two moves raises one Click.
    EXPECT_EQ(list.SelectedMembers(), QByteArray("b,c"));
    EXPECT_EQ(list.SelectedMember(), QByteArray("c"));
    EXPECT_EQ(clicks.count(), 2);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.SelectedMembers(), QByteArray("a"));
    QTest::keyClick(&list, Qt::Key_X);
    // The arrows and Home produce no character, so x is the sole entry. Its character is the lower
    // case 'x' (120), while the key code checked next is 88, the code of the letter key whatever
    // the case.
    EXPECT_EQ(chars, (QList<int>{'x'}));
    EXPECT_EQ(downs.last(), 88);
    EXPECT_EQ(ups.last(), 88);
    EXPECT_EQ(downs.first(), 40) << "the arrow's key code";
}

TEST_F(MemberControlTest, TheMouseReleaseIsRaisedOnTheFocusedRowOrAnywhereWithSeveralSelected) {
    QList<int> ups; // the buttons of the events raised
    QObject::connect(&list, &IRCMembers::MouseUp, [&](int16_t& b, int16_t&, float&, float&) { ups << b; });
    // No focused row yet: no event.
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, rowPoint(0));
    EXPECT_EQ(ups.count(), 0);
    // A right click selects and focuses row 1 before its release arrives, so that release falls on
    // the focused row and is raised with button value 2.
    click(1, {}, Qt::RightButton);
    ASSERT_EQ(ups.count(), 1);
    EXPECT_EQ(ups.at(0), 2);
    // One row selected: released below the rows or beyond the row's right edge, nothing.
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(30, 250));
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(list.viewport()->width() + 5, rowPoint(1).y()));
    // Row 2 exists but is not the focused one, so this release is dropped like the two before it.
    // The count of 1 below still comes from the right click on row 1.
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, rowPoint(2));
    EXPECT_EQ(ups.count(), 1);
    // Two selected: anywhere.
    click(3, Qt::ControlModifier);
    // The Ctrl+click that selected the second row ends in a release of its own, which may be
    // raised too. Clearing here leaves just the release under test to be counted.
    ups.clear();
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(30, 250));
    EXPECT_EQ(ups.count(), 1);
}

TEST_F(MemberControlTest, EveryItemRaisesItsOwnEvent) {
    struct Case {
        QAction* IRCMembers::*item;
        const char* signal;
    };
    // Each entry pairs a pointer to the control's action member with the signal's text form, so
    // that one loop can look up both at run time. A new menu item needs its own entry here and a
    // higher count in the check below.
    const Case cases[] = {
        {&IRCMembers::mnuMessage, SIGNAL(MenuMessage())},
        {&IRCMembers::mnuSend, SIGNAL(MenuSend())},
        {&IRCMembers::mnuChat, SIGNAL(MenuChat())},
        {&IRCMembers::mnuChatSSL, SIGNAL(MenuChatSSL())},
        {&IRCMembers::mnuVoice, SIGNAL(MenuVoice())},
        {&IRCMembers::mnuInvite, SIGNAL(MenuInvite())},
        {&IRCMembers::mnuSendContacts, SIGNAL(MenuSendContacts())},
        {&IRCMembers::mnuDetails, SIGNAL(MenuDetails())},
        {&IRCMembers::mnuTag, SIGNAL(MenuTag())},
        {&IRCMembers::mnuIgnore, SIGNAL(MenuIgnore())},
        {&IRCMembers::mnuKick, SIGNAL(MenuKick())},
        {&IRCMembers::mnuBan, SIGNAL(MenuBan())},
        {&IRCMembers::mnuOwner, SIGNAL(MenuOwner())},
        {&IRCMembers::mnuHost, SIGNAL(MenuHost())},
        {&IRCMembers::mnuParticipant, SIGNAL(MenuParticipant())},
        {&IRCMembers::mnuSpectator, SIGNAL(MenuSpectator())},
        {&IRCMembers::mnuKill, SIGNAL(MenuKill())},
        {&IRCMembers::mnuKLine, SIGNAL(MenuKLine())},
        {&IRCMembers::mnuGag, SIGNAL(MenuGag())},
        {&IRCMembers::mnuUngag, SIGNAL(MenuUngag())},
        {&IRCMembers::mnuFNick, SIGNAL(MenuFNick())},
        {&IRCMembers::mnuFJoin, SIGNAL(MenuFJoin())},
        {&IRCMembers::mnuAdd, SIGNAL(MenuAdd())},
        {&IRCMembers::mnuCopy, SIGNAL(MenuCopy())},
        {&IRCMembers::mnuSave, SIGNAL(MenuSave())},
        {&IRCMembers::mnuClear, SIGNAL(MenuClear())},
        {&IRCMembers::mnuChatBack, SIGNAL(MenuChatBack())},
        {&IRCMembers::mnuAccess, SIGNAL(MenuAccess())},
        {&IRCMembers::mnuModeTopic, SIGNAL(MenuModeTopic())},
        {&IRCMembers::mnuProp, SIGNAL(MenuProp())},
    };
    EXPECT_EQ(std::size(cases), 30u);
    for (const Case& c : cases) {
        QAction* item = list.*(c.item);
        QSignalSpy spy(&list, c.signal);
        // QAction::trigger() does nothing on a disabled action, and some items start disabled,
        // such as mnuProp without an IRCX connection. Enabling the item first tests the wiring
        // alone, apart from the rules that grey items out.
        item->setEnabled(true);
        item->trigger();
        EXPECT_EQ(spy.count(), 1) << c.signal;
    }
}

TEST_F(MemberControlTest, TheMemberMenuHasItsCaptionsAndPicturesTheChannelMenuNone) {
    QStringList seen;
    bool pictured = false, channelPlain = false;
    // The picker is called in place of a shown menu, while the menu is set up for display. That is
    // the moment to read captions and to see whether the picture drawing is attached; afterwards
    // it is gone again. Returning nullptr means that nothing was chosen.
    IRCMembers::SetMenuPickerForTesting([&](QMenu* menu) -> QAction* {
        if (menu == list.mnuUsers) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) seen << a->text();
            // Pictures are looked up by caption, so the changed text "&Untag User" must have a
            // picture too. An index below 0 means that none was found.
            pictured = GetCoolMenu() && GetCoolMenu()->GetButtonIndex(list.mnuTag->text()) >= 0;
        } else {
            channelPlain = GetCoolMenu() == nullptr;
        }
        return nullptr;
    });
    list.SetTagCaption(true);
    list.PopupUsers();
    // Only the top level of the menu is compared, separators left out. The match is exact,
    // including the ampersands and the spaces that trail the ignore item.
    EXPECT_EQ(seen, (QStringList{"&Send Message", "Send &File...", "Secure &Chat", "&Voice Chat", "&Invite to...",
                                 "S&end Contacts...", "&User Details", "&Untag User", "&Ignore Member(s)    ",
                                 "Host &Controls", "IRCop &Controls", "&Add Contact"}));
    EXPECT_TRUE(pictured) << "the untag item has its own picture";
    EXPECT_EQ(GetCoolMenu(), nullptr) << "the drawing is detached after the menu";
    EXPECT_EQ(list.MenuPictures().count(), 26);
    list.SetTagCaption(false);
    EXPECT_EQ(list.mnuTag->text(), QStringLiteral("&Tag User"));
    list.PopupChannel();
    EXPECT_TRUE(channelPlain);
}

// The access item is worked out as the channel menu opens, so PopupChannel has to run again after
// each change of the flag before the item is read.
TEST_F(MemberControlTest, TheAccessItemFollowsTheOwnStandingOrUserModeA) {
    IRCMembers::SetMenuPickerForTesting([](QMenu*) -> QAction* { return nullptr; });
    // Without a connection the own nickname is empty: its status reads 0.
    zz::State().OwnUserModes.a = false;
    list.PopupChannel();
    EXPECT_FALSE(list.mnuAccess->isEnabled());
    zz::State().OwnUserModes.a = true;
    list.PopupChannel();
    EXPECT_TRUE(list.mnuAccess->isEnabled());
    // The program state is global, so the flag is put back for the tests that follow.
    zz::State().OwnUserModes.a = false;
    EXPECT_FALSE(list.mnuProp->isEnabled()) << "no IRCX connection when the list started";
}

TEST_F(MemberControlTest, DroppedFilesGoToTheFocusedMemberOneOfferEach) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString one = dir.filePath(QStringLiteral("one.txt")), two = dir.filePath(QStringLiteral("two.txt"));
    for (const QString& p : {one, two}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QList<QPair<QByteArray, QString>> offers;
    // The offer function below reads this by reference, so setting it to false later makes the
    // same function report failure.
    bool succeed = true;
    // FileOffer() returns a reference to one shared function. The replacement captures locals of
    // this test, so the former function is saved here and put back at the end; otherwise a later
    // drop would call into variables that no longer exist.
    auto saved = IRCMembers::FileOffer();
    IRCMembers::FileOffer() = [&](const QByteArray& nick, const QString& path) {
        offers.append({nick, path});
        return succeed;
    };
    zztest::BoxAnswerer boxes;
    auto drop = [&](QMimeData* data) {
        // As the desktop drops: the drag enters (and is taken or refused), then the drop.
        QDragEnterEvent enter(QPoint(30, 250), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &enter);
        // The point is below the last row, which shows that the receiver is the focused member and
        // not whoever lies under the pointer.
        QDropEvent ev(QPointF(30, 250), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &ev);
    };
    QMimeData files;
    // The folder sits between the two files on purpose: skipping it must not end the loop before
    // the second file is offered.
    files.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(two)});
    drop(&files);
    EXPECT_TRUE(offers.isEmpty()) << "nobody focused";
    list.SelectOnly("b");
    drop(&files);
    EXPECT_EQ(offers, (QList<QPair<QByteArray, QString>>{{"b", one}, {"b", two}})) << "the folder is skipped";
    // A drop without file addresses makes no offer and shows no error box, even though b is
    // focused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    drop(&text);
    EXPECT_EQ(offers.size(), 2);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    succeed = false;
    drop(&files);
    ASSERT_EQ(boxes.boxes().size(), 2) << "each failed offer tells, the next is still offered";
    EXPECT_EQ(boxes.boxes().at(0).text, QStringLiteral("Error sending file request."));
    EXPECT_EQ(boxes.boxes().at(0).icon(), 16);
    IRCMembers::FileOffer() = saved;
}

// The selection is read at every status change (each WHO reply runs the window's click handling):
// reading it must cost what the selection holds, not what the list holds.
TEST(MemberSelectionCost, ReadingTheSelectionDoesNotGrowWithTheList) {
    // Times 2000 rounds of one status change followed by three selection reads, on a list of the
    // given size. Filling the list and selecting are left outside the timer.
    auto timeReads = [](int size) {
        IRCMembers list;
        for (int i = 0; i < size; ++i)
            list.Join("m" + QByteArray::number(i), 0, true);
        list.Refresh();
        // Three rows are selected at any size, spread over the list: for 1,000 members they are
        // m7, m500 and m999. As the selection is equally large in both runs, a difference in time
        // comes from the length of the list.
        list.SelectOnly("m7");
        list.SetSelected("m" + QByteArray::number(size / 2), true);
        list.SetSelected("m" + QByteArray::number(size - 1), true);
        QElapsedTimer t;
        t.start();
        qsizetype sum = 0;
        for (int i = 0; i < 2000; ++i) {
            // i & 8 is 0 for i from 0 to 7, 8 for 8 to 15, and so on, so the away bit flips every
            // eighth round. The rounds between repeat the same byte, which covers unchanged
            // updates as well.
            list.UpdateStatus("m7", uint8_t(i & 8)); // a status change keeps the selection
            sum += list.SelectedMembers(true).size() + list.SelectedMember().size() + list.SelectedCount();
        }
        EXPECT_EQ(list.SelectedCount(), 3);
        // Using the sum in the result keeps the reads from being optimized away. The extra
        // nanosecond would be added only if the sum were 0, which three selected rows rule out.
        return t.nsecsElapsed() + (sum == 0 ? 1 : 0);
    };
    auto best = [&](int size) { return std::min({timeReads(size), timeReads(size), timeReads(size)}); };
    const qint64 small = best(1000);
    const qint64 large = best(100000);
    // The large list has 100 times the members, so a read that walked all of them would cost about
    // 100 times as much and overshoot the factor of 30. If the small run took 2 ms, the large one
    // must stay under 60 ms.
    EXPECT_LT(large, small * 30) << "1,000: " << small / 1000 << " us, 100,000: " << large / 1000 << " us";
}

// --- the operator panel as a control ---

TEST(OperatorPanel, ButtonsRaiseTheEventOfTheirCaption) {
    OperatorControls panel;
    panel.resize(200, 120);
    panel.show();
    // This toolbar holds the operator button as number 1 and the voice button as number 2. What
    // they raise depends on their current caption, which is why the test keeps changing it.
    Dovecrest* ops = panel.toolbar(1);
    EXPECT_EQ(panel.Operator(), QStringLiteral("Operator"));
    EXPECT_EQ(panel.Voice(), QStringLiteral("Voice"));
    EXPECT_FALSE(panel.ModMode());
    EXPECT_FALSE(panel.IRCopMode());
    const char* all[] = {SIGNAL(GiveOps()),   SIGNAL(TakeOps()),     SIGNAL(ToggleOps()), SIGNAL(GiveVoice()),
                         SIGNAL(TakeVoice()), SIGNAL(ToggleVoice()), SIGNAL(VoiceNext())};
    // Sets the caption, raises the toolbar's click signal directly and returns the names of the
    // events that followed. Emitting the signal leaves geometry and visibility out of it, so the
    // voice button can be tried without the moderated layout.
    auto fired = [&](int button, const QString& caption) {
        if (button == 1)
            panel.setOperator(caption);
        else
            panel.setVoice(caption);
        // The spies are created after the caption is set, so nothing raised by that change could
        // be counted. They are held by pointer because a QSignalSpy, being a QObject, cannot be
        // copied into a vector.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* s : all)
            spies.push_back(std::make_unique<QSignalSpy>(&panel, s));
        emit ops->ButtonClick(button, ops->ButtonKey(button));
        QStringList out;
        // SIGNAL() puts a digit in front of the signature, and all[i] + 1 skips it: "2GiveOps()"
        // becomes "GiveOps()". The bound 7 has to match the number of entries in the table.
        for (int i = 0; i < 7; ++i)
            if (spies[i]->count()) out << QString::fromLatin1(all[i] + 1);
        // Joining the names makes a surplus event visible: if two were raised, the text would hold
        // both and the comparison would fail.
        return out.join(u',');
    };
    EXPECT_EQ(fired(1, QStringLiteral("Operator")), QString()) << "the design caption does nothing";
    EXPECT_EQ(fired(1, QStringLiteral("Give Ops")), QStringLiteral("GiveOps()"));
    // The long and the short caption lead to the same event, so either wording can stand on the
    // button.
    EXPECT_EQ(fired(1, QStringLiteral("Give")), QStringLiteral("GiveOps()"));
    EXPECT_EQ(fired(1, QStringLiteral("Take Ops")), QStringLiteral("TakeOps()"));
    EXPECT_EQ(fired(1, QStringLiteral("Tog")), QStringLiteral("ToggleOps()"));
    EXPECT_EQ(fired(2, QStringLiteral("Voice")), QString());
    EXPECT_EQ(fired(2, QStringLiteral("Give")), QStringLiteral("GiveVoice()"));
    EXPECT_EQ(fired(2, QStringLiteral("Take")), QStringLiteral("TakeVoice()"));
    EXPECT_EQ(fired(2, QStringLiteral("Tog")), QStringLiteral("ToggleVoice()"));
    EXPECT_EQ(fired(2, QStringLiteral("Next")), QStringLiteral("VoiceNext()"));
    // The second button event on the voice button voices the next in line whatever it reads.
    panel.setVoice(QStringLiteral("Give"));
    QSignalSpy next(&panel, &OperatorControls::VoiceNext);
    // With the caption "Give" a plain click would raise GiveVoice, as checked above; the right
    // click raises VoiceNext instead.
    emit ops->ButtonRightClick(2, ops->ButtonKey(2));
    EXPECT_EQ(next.count(), 1);
    // The other toolbars.
    QSignalSpy mode(&panel, &OperatorControls::ModeTopic), kick(&panel, &OperatorControls::Kick),
        ban(&panel, &OperatorControls::BanUnban), kill(&panel, &OperatorControls::Kill);
    // These three are real mouse clicks at the middle of a button, so they also depend on the
    // toolbars being laid out and shown.
    QTest::mouseClick(panel.toolbar(0), Qt::LeftButton, {}, panel.toolbar(0)->ButtonRect(1).center());
    QTest::mouseClick(panel.toolbar(2), Qt::LeftButton, {}, panel.toolbar(2)->ButtonRect(1).center());
    QTest::mouseClick(panel.toolbar(3), Qt::LeftButton, {}, panel.toolbar(3)->ButtonRect(1).center());
    EXPECT_EQ(mode.count() + kick.count() + ban.count(), 3);
    // With kick known to be 1, the sum of 3 leaves two events for mode and ban together.
    EXPECT_EQ(kick.count(), 1);
    // The kill button is the second one on the kick toolbar, and it is clicked only after the
    // operator mode has been switched on.
    panel.setIRCopMode(true);
    EXPECT_TRUE(panel.IRCopMode());
    QTest::mouseClick(panel.toolbar(2), Qt::LeftButton, {}, panel.toolbar(2)->ButtonRect(2).center());
    EXPECT_EQ(kill.count(), 1);
}

TEST(OperatorPanel, ToolbarsAreCentredAndTheModeratedLayoutShowsTheVoiceButton) {
    OperatorControls panel;
    panel.resize(300, 120);
    panel.show();
    // Compares the bar's left edge with the one a bar of the given width would have, in whole
    // pixels: in a panel 300 wide, a width of 80 must start at (300 - 80) / 2 = 110. The width is
    // passed in because the bar is not always placed by its real one.
    auto centred = [&](int n, int width) {
        const Dovecrest* bar = panel.toolbar(n);
        return bar->x() == (panel.width() - width) / 2;
    };
    EXPECT_TRUE(centred(0, panel.toolbar(0)->width()));
    EXPECT_TRUE(centred(1, OperatorControls::ToPixels(1200))) << "centred as if 1200 twips wide";
    panel.setModMode(true);
    EXPECT_TRUE(panel.ModMode());
    EXPECT_TRUE(panel.toolbar(1)->ButtonVisible(2));
    // In the moderated layout the same bar is centred by its real width, no longer by the fixed
    // 1200 twips used before.
    EXPECT_TRUE(centred(1, panel.toolbar(1)->width()));
    EXPECT_EQ(panel.toolbar(1)->y(), OperatorControls::ToPixels(330));
    EXPECT_EQ(panel.toolbar(3)->y(), OperatorControls::ToPixels(1020));
    panel.setOperator(QStringLiteral("A much longer caption"));
    EXPECT_TRUE(centred(1, panel.toolbar(1)->width())) << "re-centred after the bar grew";
    // Resizing the panel must move the bars as well, so the expected edge is now worked out from a
    // width of 400.
    panel.resize(400, 120);
    EXPECT_TRUE(centred(3, panel.toolbar(3)->width()));
}

} // namespace
