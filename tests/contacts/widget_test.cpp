// The contact list window: it draws what the model says, repaints only the rows that change, and
// turns clicks and keys into the model's actions.
#include "tests/support/answerer.h"
#include "tests/support/testenv.h"
#include "zuriziziz/channeladmin/frminvite.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zz;

namespace {

// Fixture for a real list widget built on default settings. The answerer is a member, so it is
// there before SetUp builds the list and is still there when TearDown destroys it; message boxes
// raised in between end up in its boxes().
class BuddyListWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program state and the settings are global, so both go back to their defaults before
        // the list is built. Its constructor and Start then can't read what an earlier test left
        // behind.
        ResetProgramState();
        AppSettings = AppSettingsRecord();
        list = std::make_unique<BuddyList>();
        // The height limits how many rows are in view. The blink and scroll tests need far more
        // rows than fit in 400 pixels.
        list->resize(220, 400);
        list->Start();
        list->setShowInGroups(true);
    }
    void TearDown() override {
        // The list goes first, so its destructor still runs against the state it worked with; only
        // then is that state cleared for the next test.
        list.reset();
        ResetProgramState();
    }
    // Shows the list and waits until its rows have been drawn once.
    void showAndSettle() {
        struct FirstPaint : QObject {
            bool painted = false;
            // The filter sees each event before the canvas does. It returns false so that the
            // canvas still handles the paint, and painted stays true once it has been set.
            bool eventFilter(QObject*, QEvent* e) override {
                painted = painted || e->type() == QEvent::Paint;
                return false;
            }
        } seen;
        // Installed before show(), since the first paint may come while the window is still being
        // exposed and would otherwise be missed.
        list->Body->installEventFilter(&seen);
        list->show();
        // A failed ASSERT here returns from this helper only; the test that called it keeps
        // running with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), 5000));
        ASSERT_TRUE(zztest::waitFor([&] { return seen.painted; }));
        list->Body->removeEventFilter(&seen);
    }
    // Turns a row's place in twips into a canvas point, 900 twips from the left and halfway down.
    // A row with top 630 and height 315 gives 630 + 157 = 787 twips, as the halving rounds down.
    // The list does the conversion itself, so the point fits whatever scale it draws at.
    QPoint centreOf(int topTwips, int heightTwips) const {
        return QPoint(list->TwipsToPixels(900), list->TwipsToPixels(topTwips + heightTwips / 2));
    }

    zztest::BoxAnswerer answerer;
    std::unique_ptr<BuddyList> list;
};

TEST_F(BuddyListWidgetTest, AnEventRepaintsOnlyItsRow) {
    // The number is padded to two digits, so i = 3 gives "c03:Work": nickname c03 in the group
    // Work.
    for (int i = 0; i < 30; ++i)
        list->AddUser(QStringLiteral("c%1:Work").arg(i, 2, 10, QChar(u'0')), true, true, true);
    // The group must be expanded before Refresh lays out the list, or its rows would stay hidden
    // and no row would be there to repaint.
    list->ExpandedGroups << QStringLiteral("Work");
    list->Refresh();
    showAndSettle();
    EXPECT_FALSE(list->NoUsers->isVisible());
    list->Timer.stop(); // the blink clock would repaint waiting rows
    // Read after the first paint and with the clock stopped, so that what is added from here on
    // comes from the event alone.
    const qint64 before = list->RowsPainted();
    ASSERT_GT(before, 0) << "the visible rows were drawn";
    list->AddEvent(QStringLiteral("c03"), QStringLiteral("c03 PRIVMSG jane :hello"));
    // Every row touched is drawn in the same paint.
    ASSERT_TRUE(zztest::waitFor([&] { return list->RowsPainted() > before; }));
    EXPECT_EQ(list->RowsPainted() - before, 1);
    // This is the total since the list was made, not a difference: thirty AddUser calls, one
    // Refresh and the first showing account for a single pass. Another Refresh in the setup above
    // would change the expected number.
    EXPECT_EQ(list->LayoutPasses(), 1) << "no layout for an event that moves nothing";
}

// A peer's away text is shown as typed: markup in it loads nothing. A picture that decodes to 64 MB
// shows how much a tip shown as rich text would cost.
TEST_F(BuddyListWidgetTest, AnAwayTextWithMarkupIsAPlainTip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("big.png"));
    // Four bytes a pixel make 4096 x 4096 x 4 = 67108864 bytes once decoded, while one flat colour
    // keeps the file on disk small.
    QImage big(4096, 4096, QImage::Format_ARGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(picture));
    // Releases the test's own copy before the memory baseline is read. Freed after it, these 64 MB
    // could hide the growth that a decoded picture causes.
    big = QImage();
    const QString away = QStringLiteral("<img src=\"%1\"><b>gone</b>").arg(picture);
    list->AddUser(QStringLiteral("amy:Work"), true, true, true);
    list->ExpandedGroups << QStringLiteral("Work");
    list->SetUserOnline(QStringLiteral("amy"), true);
    list->UserAway(QStringLiteral("amy"), false, away);
    list->Refresh();
    showAndSettle();
    const IRCContact* amy = list->Contact(QStringLiteral("amy"));
    // Top and Height say where to point only for a row that is laid out and shown, so this must
    // hold before centreOf is used.
    ASSERT_TRUE(amy && amy->Visible);
    // The model keeps the text unchanged, markup included; making it harmless to display is left
    // to the tip.
    ASSERT_EQ(amy->Away(), away);
    const long before = zztest::residentKiB();
    const QPoint at = centreOf(amy->Top, amy->Height());
    // Sending the help event directly takes the place of resting the mouse on the row, so the test
    // needs no hover delay. The event carries the point twice, in canvas and in screen
    // coordinates.
    QHelpEvent help(QEvent::ToolTip, at, list->Body->mapToGlobal(at));
    QApplication::sendEvent(list->Body, &help);
    ASSERT_TRUE(zztest::waitFor([] { return QToolTip::isVisible(); }));
    // Draw the tip: what it shows is laid out and painted now.
    QWidget* tip = nullptr;
    // Qt's tip window is a private class without a public accessor, so it is found among the top
    // level windows by its class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_TRUE(tip);
    tip->grab();
    // The limit is 32 MiB, half of what the picture would take: well above the cost of drawing a
    // line of text, and well below one decoded image.
    EXPECT_LT(zztest::residentKiB() - before, 32 * 1024) << "the tip loaded the picture";
    QTextDocument shown;
    // Reads the tip as HTML and turns it back into plain text. An escaped
    // "&lt;b&gt;gone&lt;/b&gt;" comes back as "<b>gone</b>" and matches, while raw markup would
    // lose its tags and come back as "gone".
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), away);
    // The tip belongs to the application and not to the list, so it would outlive this test if it
    // were left open.
    QToolTip::hideText();
}

TEST_F(BuddyListWidgetTest, ABlinkTickRepaintsOnceAndOnlyTheRowsInView) {
    // No AddUser is needed: an event from an unknown nickname makes its own row, so this leaves
    // 3000 rows with a waiting event each.
    for (int i = 0; i < 3000; ++i)
        list->AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 PRIVMSG jane :hello").arg(i));
    list->FlushLayout();
    showAndSettle();
    // With the clock stopped, only the BlinkTick calls below ask for a repaint.
    list->Timer.stop();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    list->Body->installEventFilter(&counter);
    // The division rounds down and the 2 makes room for a row cut off at the top and one at the
    // bottom. With rows of 21 pixels, 400 / 21 = 19, so up to 21 rows may be drawn out of the
    // 3000.
    const int rowsInView = list->height() / list->TwipsToPixels(IRCContact::RowHeight) + 2;
    for (int tick = 0; tick < 4; ++tick) {
        counter.paints = 0;
        const qint64 before = list->RowsPainted();
        list->BlinkTick();
        ASSERT_TRUE(zztest::waitFor([&] { return counter.paints > 0; }, 5000)) << "the tick repaints";
        // The wait above ends with the first paint. Running the remaining events lets a second
        // one, if queued, reach the counter before it is compared with 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, 1) << "tick " << tick;
        EXPECT_GT(list->RowsPainted() - before, 0);
        EXPECT_LE(list->RowsPainted() - before, rowsInView) << "only the rows in view are drawn";
    }
}

// Shown before anything is checked, because isVisible is true only when the enclosing window is
// visible too.
TEST_F(BuddyListWidgetTest, TheEmptyListShowsTheFindAFriendLink) {
    showAndSettle();
    list->Refresh();
    EXPECT_TRUE(list->NoUsers->isVisible());
    int asked = 0;
    QObject::connect(list.get(), &BuddyList::FindFriendRequested, [&] { ++asked; });
    QTest::mouseClick(list->lblFind, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    // Adding a contact hides the panel at once, without a Refresh from the caller.
    list->AddUser(QStringLiteral("bob"), false, true);
    EXPECT_FALSE(list->NoUsers->isVisible());
}

TEST_F(BuddyListWidgetTest, TheLinkIsNavyWhilePressedRedAfterwardsAndRestsOffIt) {
    showAndSettle();
    list->Refresh();
    // The resting colour is read from the palette because it follows the desktop's theme; navy and
    // red are fixed.
    const QColor rest = list->palette().color(QPalette::ButtonText), navy(0, 0, 128), red(255, 0, 0);
    EXPECT_EQ(list->FindColour(), rest);
    int asked = 0;
    QObject::connect(list.get(), &BuddyList::FindFriendRequested, [&] { ++asked; });
    auto moveOver = [](QWidget* w) {
        // Built by hand with no button held, so that it counts as hovering. sendEvent delivers it
        // before returning, and the colour can be checked on the next line.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    moveOver(list->lblFind);
    EXPECT_EQ(list->FindColour(), red);
    QTest::mousePress(list->lblFind, Qt::LeftButton);
    EXPECT_EQ(list->FindColour(), navy);
    QTest::mouseRelease(list->lblFind, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(list->Timer1->isActive());
    EXPECT_EQ(list->FindColour(), red);
    // Red is checked both while Timer1 runs and after it has stopped, as the end of the timer must
    // not return the link to its resting colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->Timer1->isActive(); }, 2000));
    EXPECT_EQ(list->FindColour(), red);
    // Moving onto the panel around the link is what brings the resting colour back.
    moveOver(list->NoUsers);
    EXPECT_EQ(list->FindColour(), rest);
}

TEST_F(BuddyListWidgetTest, TheViewTogglesFlipOnEachClickOfADoubleClick) {
    list->AddUser(QStringLiteral("bob"), true, true, true);
    list->Refresh();
    showAndSettle();
    auto at = [&](int x, int y) { return QPoint(list->TwipsToPixels(x), list->TwipsToPixels(y)); };
    const bool online = list->ShowOnline(), groups = list->ShowInGroups();
    // Two flips leave ShowOnline as it was, and so would no flip at all. The layout passes tell
    // these apart: each flip costs one, so a double click must add 2.
    const int passes = list->LayoutPasses();
    // A double click: press, release, then the second press as a double click.
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, at(150, 120));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at(150, 120)), list->Body->mapToGlobal(QPointF(at(150, 120))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->Body, &dbl);
    EXPECT_EQ(list->ShowOnline(), online);
    EXPECT_EQ(list->LayoutPasses() - passes, 2);
    // The two toggles lie side by side at the same height: x = 150 hits the one for online
    // contacts, x = 400 the one for groups.
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, at(400, 120));
    EXPECT_EQ(list->ShowInGroups(), !groups);
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, at(150, 10)); // above the images
    EXPECT_EQ(list->ShowOnline(), online);
    // The hand shows over the toggles only, without a button held.
    QTest::mouseMove(list->Body, at(150, 120));
    EXPECT_EQ(list->Body->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list->Body, at(150, 10));
    EXPECT_EQ(list->Body->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(BuddyListWidgetTest, ClicksAndKeysOnHeadersAndRows) {
    list->AddUser(QStringLiteral("amy:Work"), true, true, true);
    list->Refresh();
    showAndSettle();
    // Headers and contacts are numbered from 1, and the check below makes sure that the first
    // header is the one to click.
    const BuddyListHeader* work = list->Header(1);
    ASSERT_EQ(work->Group, QStringLiteral("Work"));
    // A click on a group header expands it.
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, centreOf(work->Top, work->Height()));
    EXPECT_TRUE(list->IsGroupExpanded(QStringLiteral("Work")));
    EXPECT_TRUE(list->Header(1)->IsSelected);
    EXPECT_TRUE(list->Contact(1)->Visible);
    // A right click opens the rename field; Enter commits it.
    QTest::mouseClick(list->Body, Qt::RightButton, {}, centreOf(list->Header(1)->Top, 225));
    ASSERT_TRUE(list->txtRename->isVisible());
    EXPECT_TRUE(list->RenamingGroup);
    {
        // White letters on the highlight colour, filling the whole box to its corners.
        const QImage shot = list->txtRename->grab().toImage();
        // The active colours are named outright, so the comparison doesn't depend on which colour
        // group the palette currently has selected.
        const QColor highlight = list->txtRename->palette().color(QPalette::Active, QPalette::Highlight);
        for (const QPoint corner : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                                    QPoint(shot.width() - 1, shot.height() - 1)})
            EXPECT_EQ(shot.pixelColor(corner).rgb(), highlight.rgb()) << corner.x() << "," << corner.y();
        bool white = false;
        // Both loops stop at the first pure white pixel; one is enough to show that the letters
        // are white.
        for (int y = 0; y < shot.height() && !white; ++y)
            for (int x = 0; x < shot.width() && !white; ++x)
                white = shot.pixelColor(x, y) == QColor(Qt::white);
        EXPECT_TRUE(white) << "the group's name in white";
    }
    list->txtRename->setText(QStringLiteral("Office"));
    QTest::keyClick(list->txtRename, Qt::Key_Return);
    EXPECT_FALSE(list->txtRename->isVisible());
    // Renaming the header changes the group stored with its contacts, here amy's, and not just the
    // header's text.
    EXPECT_EQ(list->Entry(1).Group, QStringLiteral("Office"));
    // Double click on a row opens its oldest event.
    list->AddEvent(QStringLiteral("amy"), QStringLiteral("amy INVITE #room"));
    const IRCContact* amy = list->Contact(1);
    QTest::mouseClick(list->Body, Qt::LeftButton, {}, centreOf(amy->Top, amy->Height()));
    QTest::mouseDClick(list->Body, Qt::LeftButton, {}, centreOf(amy->Top, amy->Height()));
    EXPECT_TRUE(amy->Events().empty());
    // The list offers no way to reach the invitation window, so it is looked up by type among the
    // visible top level windows.
    frmInvite* invitation = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<frmInvite*>(w); d && d->isVisible()) invitation = d;
    ASSERT_TRUE(invitation) << "the invitation opens in its own window";
    EXPECT_EQ(invitation->Channel, QByteArray("#room"));
    EXPECT_EQ(invitation->Label2->text(), QStringLiteral("You have received an invitation from amy to join this channel."));
    invitation->close();
    // Enter released on the selected row opens the next one.
    list->AddEvent(QStringLiteral("amy"), QStringLiteral("amy CONTACTS bob,carl"));
    // The clicks above left amy selected and the new event doesn't disturb that; Enter acts on the
    // selected row.
    EXPECT_TRUE(amy->IsSelected);
    QTest::keyClick(list->Body, Qt::Key_Return);
    EXPECT_TRUE(amy->Events().empty());
    // Up from the row goes to its group header.
    QTest::keyClick(list->Body, Qt::Key_Up);
    EXPECT_TRUE(list->Header(1)->IsSelected);
    EXPECT_FALSE(amy->IsSelected);
}

TEST_F(BuddyListWidgetTest, FilesDroppedOnAnOfflineRowAreRefused) {
    list->setShowInGroups(false);
    list->AddUser(QStringLiteral("bob"), false, true);
    showAndSettle();
    const IRCContact* bob = list->Contact(1);
    ASSERT_TRUE(bob->Visible);
    // The row is named by its number, and the path is never created by the test: the refusal is
    // about the user being offline, not about the file.
    list->FilesDropped(1, {QStringLiteral("/tmp/file.txt")});
    ASSERT_EQ(answerer.boxes().size(), 1);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Cannot send file request.  The user is currently offline."));
    EXPECT_EQ(answerer.boxes()[0].icon(), platform::MbExclamation);
}

TEST_F(BuddyListWidgetTest, TheScrollBarMovesTheCanvas) {
    list->setShowInGroups(false);
    // 60 rows of 315 twips are 18900 twips, far taller than the window, so the scroll bar has a
    // range to move in.
    for (int i = 0; i < 60; ++i)
        list->AddUser(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), true, true, true);
    list->Refresh();
    showAndSettle();
    ASSERT_GT(list->VScroll->maximum(), 0);
    EXPECT_TRUE(list->VScroll->isEnabled());
    list->VScroll->setValue(list->VScroll->singleStep());
    // Scrolling down moves the canvas up, which is why its top turns negative: from 0 to -315.
    EXPECT_EQ(list->View.BodyTop, -315) << "one small step is one row";
    // The widget's own position also includes the frame's border, so the width of that border is
    // added to the converted scroll offset.
    EXPECT_EQ(list->Body->y(), list->MainFrame->frameWidth() + list->TwipsToPixels(-315));
}

} // namespace

namespace {

// Adds to the base fixture two expanded groups, Work with amy and bob and Play with cat, already
// laid out and drawn. Tests find headers and rows by name through headerOf and rowOf, so they
// don't depend on the order in which the list numbers them.
class BuddyListKeysTest : public BuddyListWidgetTest {
protected:
    void SetUp() override {
        BuddyListWidgetTest::SetUp();
        list->AddUser(QStringLiteral("amy:Work"), true, true, true);
        list->AddUser(QStringLiteral("bob:Work"), true, true, true);
        list->AddUser(QStringLiteral("cat:Play"), true, true, true);
        list->ExpandedGroups << QStringLiteral("Work") << QStringLiteral("Play");
        list->Refresh();
        showAndSettle();
    }
    int headerOf(const QString& group) const {
        for (int k = 1; k <= list->HeaderCount(); ++k)
            if (list->Header(k)->Group == group) return k;
        // Numbers start at 1, so 0 can stand for "not found".
        return 0;
    }
    int rowOf(const QString& nick) const {
        // Contact can give null for a number within the table, so it is tested before the nickname
        // is read.
        for (int i = 1; i <= list->TableSize(); ++i)
            if (list->Contact(i) && list->Contact(i)->Nickname() == nick) return i;
        return 0;
    }
    // The selected element as "H:group" or "R:nickname".
    QString selected() const {
        bool header = false;
        // SelectedIndex returns 0 when nothing is selected, and otherwise tells through its
        // argument whether the number belongs to a header or a row. Callers that don't need to
        // know pass nullptr.
        const int at = list->SelectedIndex(&header);
        if (!at) return QStringLiteral("none");
        return header ? QStringLiteral("H:") + list->Header(at)->Group : QStringLiteral("R:") + list->Contact(at)->Nickname();
    }
};

TEST_F(BuddyListKeysTest, UpAndDownWalkRowsAndHeadersAndStopAtTheEnds) {
    list->Body->setFocus();
    list->RedirectFocus();
    const QString first = selected();
    ASSERT_TRUE(first.startsWith(QStringLiteral("H:"))) << "group view starts on the first header";
    QTest::keyClick(list->Body, Qt::Key_Up);
    EXPECT_EQ(selected(), first) << "Up on the first element does nothing";
    QStringList walk{first};
    // Down on the last element leaves the selection alone, which ends the walk. The limit of 12
    // only keeps the loop finite.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(list->Body, Qt::Key_Down);
        if (selected() == walk.last()) break;
        walk << selected();
        if (selected().startsWith(QStringLiteral("H:")))
            EXPECT_EQ(list->SelectedHeaderKey, list->Header(list->SelectedIndex(nullptr))->Group.isEmpty()
                                                   ? QStringLiteral("*")
                                                   : list->Header(list->SelectedIndex(nullptr))->Group);
        else
            EXPECT_TRUE(list->SelectedHeaderKey.isEmpty());
    }
    EXPECT_TRUE(walk.contains(QStringLiteral("R:amy")));
    EXPECT_TRUE(walk.contains(QStringLiteral("R:cat")));
    EXPECT_TRUE(walk.contains(QStringLiteral("H:Play")));
    EXPECT_LT(walk.indexOf(QStringLiteral("H:Play")), walk.indexOf(QStringLiteral("R:cat")));
    // Back up again, one element at a time.
    QTest::keyClick(list->Body, Qt::Key_Up);
    // The last entry in walk is where Down stopped, so a single Up must land on the entry before
    // it.
    EXPECT_EQ(selected(), walk.at(walk.size() - 2));
}

TEST_F(BuddyListKeysTest, TabbingIntoTheListSelectsTheFirstElementSoDownMoves) {
    list->RowResetAll();
    ASSERT_EQ(selected(), QStringLiteral("none"));
    // Sent by hand with the Tab reason, so the test doesn't depend on the desktop giving this
    // window the focus.
    QFocusEvent tabbed(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(list->Body, &tabbed);
    const QString first = selected();
    EXPECT_TRUE(first.startsWith(QStringLiteral("H:"))) << first.toStdString();
    QTest::keyClick(list->Body, Qt::Key_Down);
    EXPECT_NE(selected(), first);
    EXPECT_NE(selected(), QStringLiteral("none"));
}

TEST_F(BuddyListKeysTest, AHiddenSelectedRowGivesWayToTheFirstHeader) {
    const int amy = rowOf(QStringLiteral("amy"));
    list->RowResetAll();
    list->Contact(amy)->Selected();
    // Collapsing takes both steps: the name leaves the list of expanded groups, and Refresh then
    // hides the rows. The row stays selected although hidden, until RedirectFocus moves the
    // selection on.
    list->ExpandedGroups.removeAll(QStringLiteral("Work"));
    list->Refresh();
    ASSERT_FALSE(list->Contact(amy)->Visible);
    list->RedirectFocus();
    EXPECT_FALSE(list->Contact(amy)->IsSelected);
    EXPECT_TRUE(list->Header(1)->IsSelected);
    EXPECT_EQ(list->SelectedHeaderKey, list->Header(1)->Group);
}

TEST_F(BuddyListKeysTest, DraggingASavedRowOntoAnotherGroupRegroupsItAndTheSaveShowsIt) {
    // Presses on the row, moves with the left button held and releases over the target. The move
    // event is built by hand so that it carries the held button, without which it would be plain
    // hovering.
    auto drag = [&](int row, const QPoint& to) {
        const IRCContact* r = list->Contact(row);
        const QPoint from = centreOf(r->Top, r->Height());
        QTest::mousePress(list->Body, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), list->Body->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(list->Body, &move);
        QTest::mouseRelease(list->Body, Qt::LeftButton, {}, to);
        // A drop onto a group header moves the row from a timer of its own.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->TimerMove.isActive(); }, 2000));
    };
    // In list view no drag starts.
    list->setShowInGroups(false);
    list->Refresh();
    {
        const IRCContact* cat = list->Contact(rowOf(QStringLiteral("cat")));
        drag(rowOf(QStringLiteral("amy")), centreOf(cat->Top, cat->Height()));
        // The same gesture moves amy further down, so it is the view, and not the drag itself,
        // that keeps the group here.
        EXPECT_EQ(list->Entry(rowOf(QStringLiteral("amy"))).Group, QStringLiteral("Work"));
    }
    list->setShowInGroups(true);
    list->Refresh();
    const BuddyListHeader* play = list->Header(headerOf(QStringLiteral("Play")));
    drag(rowOf(QStringLiteral("amy")), centreOf(play->Top, play->Height()));
    EXPECT_EQ(list->Entry(rowOf(QStringLiteral("amy"))).Group, QStringLiteral("Play"));
    // Onto a saved row of another group: at once.
    const IRCContact* amy = list->Contact(rowOf(QStringLiteral("amy")));
    // The target amy has just moved to Play, so bob, dropped on that row, must follow into Play.
    drag(rowOf(QStringLiteral("bob")), centreOf(amy->Top, amy->Height()));
    EXPECT_EQ(list->Entry(rowOf(QStringLiteral("bob"))).Group, QStringLiteral("Play"));
    list->SaveContacts();
    // Contacts are saved as nickname:group, so the new group shows up in the saved text itself.
    const QStringList saved = ReadSettingsList(QStringLiteral("Contacts"), QStringLiteral("Nickname"));
    EXPECT_TRUE(saved.contains(QStringLiteral("amy:Play"))) << saved.join(u' ').toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("bob:Play")));

}

} // namespace
