/*
 * Drives a Dovecrest button bar with synthetic mouse and help events and checks what it stores,
 * signals and paints. Buttons are addressed by an index that starts at 1, and the click signals
 * carry this index together with the button's key. Tests about signals mostly use a small wrapper
 * that shows the bar and records what it emits; the others work on a bare widget. Positions are
 * taken from ButtonRect once the buttons are in place, because adding, hiding or relabelling a
 * button moves its neighbours. Looks are checked by grabbing the widget into an image and
 * comparing single pixels.
 */
#include "dovecrest/dovecrest.h"
#include "tests/support/testenv.h"

#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A square picture of one colour. Equal sizes give buttons without captions the same width, which
// the sizing test builds on.
QPixmap solid(const QColor& c, int size = 16) {
    QPixmap pm(size, size);
    pm.fill(c);
    return pm;
}

// The bar is declared before the spies because they take its address while being constructed;
// members are destroyed in reverse order, so the spies go first.
struct Bar {
    Dovecrest bar;
    QSignalSpy clicks{&bar, &Dovecrest::ButtonClick};
    QSignalSpy rights{&bar, &Dovecrest::ButtonRightClick};
    QSignalSpy closes{&bar, &Dovecrest::ButtonClose};
    Bar() {
        bar.setAutoSize(true);
        bar.show();
    }
    // Asked anew for each click, so it follows the current layout. A hidden button has an empty
    // rectangle and thus no useful centre.
    QPoint centre(int index) const { return bar.ButtonRect(index).center(); }
    void click(int index, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(&bar, b, {}, centre(index)); }
};

} // namespace

TEST(Dovecrest, ButtonsAreReadAndSetByIndexAndRemovalRenumbers) {
    Dovecrest bar;
    EXPECT_EQ(bar.AddButton(QStringLiteral("Bold"), 1, solid(Qt::red), QStringLiteral("Bold")), 1);
    EXPECT_EQ(bar.AddButton(QStringLiteral("Italic")), 2);
    // A picture, a tool tip and a caption are separate arguments, so this button can have a
    // caption without either of the others.
    EXPECT_EQ(bar.AddButton(QStringLiteral("Kill"), 1, QPixmap(), QString(), QColor(0xFF, 0, 0xFF), true,
                            QStringLiteral("Kill")),
              3);
    EXPECT_EQ(bar.ButtonCount(), 3);
    EXPECT_EQ(bar.ButtonKey(2), QStringLiteral("Italic"));
    EXPECT_EQ(bar.ButtonToolTip(1), QStringLiteral("Bold"));
    EXPECT_EQ(bar.ButtonCaption(3), QStringLiteral("Kill"));

    bar.setButtonCaption(3, QStringLiteral("Take"));
    bar.setButtonPressed(1, true);
    bar.setButtonEnabled(2, false);
    bar.setButtonVisible(3, false);
    EXPECT_EQ(bar.ButtonCaption(3), QStringLiteral("Take"));
    EXPECT_TRUE(bar.ButtonPressed(1));
    EXPECT_FALSE(bar.ButtonEnabled(2));
    EXPECT_FALSE(bar.ButtonVisible(3));
    // A hidden button keeps its index and its values but takes up no room.
    EXPECT_TRUE(bar.ButtonRect(3).isEmpty());

    // Italic moves from index 2 to 1 and must bring its disabled state along, as checked below.
    bar.RemoveButton(1);
    EXPECT_EQ(bar.ButtonCount(), 2);
    EXPECT_EQ(bar.ButtonKey(1), QStringLiteral("Italic"));
    EXPECT_FALSE(bar.ButtonEnabled(1));
    // Indexes out of range read as nothing and change nothing.
    EXPECT_EQ(bar.ButtonKey(0), QString());
    // 9 is past the end and 0 lies before the first button; both sides of the range are tried for
    // reading and for changing.
    EXPECT_FALSE(bar.ButtonPressed(9));
    bar.setButtonCaption(9, QStringLiteral("x"));
    bar.RemoveButton(0);
    EXPECT_EQ(bar.ButtonCount(), 2);
    while (bar.ButtonCount() > 0)
        bar.RemoveButton(1);
    EXPECT_EQ(bar.ButtonCount(), 0);
}

TEST(Dovecrest, AutomaticSizingFollowsTheShownButtonsAndTheGap) {
    Dovecrest bar;
    bar.setButtonGap(3);
    for (const char* k : {"A", "B", "C"})
        bar.AddButton(QString::fromLatin1(k), 1, solid(Qt::blue));
    bar.resize(500, 40);
    // Without automatic sizing the host's size stands.
    EXPECT_EQ(bar.width(), 500);
    bar.setAutoSize(true);
    // All three buttons have pictures of the same size and no caption, so one width serves for the
    // sums below.
    const int w = bar.ButtonRect(1).width();
    // Gaps lie between buttons and not at the ends: three buttons have two gaps of 3, which makes
    // 3w + 6.
    EXPECT_EQ(bar.width(), 3 * w + 2 * 3);
    EXPECT_EQ(bar.ButtonRect(2).left(), w + 3);
    // The hidden button takes one gap with it, so the width falls from 3w + 6 to 2w + 3 and the
    // third button moves to where the second one was.
    bar.setButtonVisible(2, false);
    EXPECT_EQ(bar.width(), 2 * w + 3);
    EXPECT_EQ(bar.ButtonRect(3).left(), w + 3);
    // A long caption widens its button and the bar.
    bar.setButtonCaption(1, QStringLiteral("A much longer caption"));
    // The 40 pixels on top ask for clear growth by the text, not just a pixel or two of rounding.
    EXPECT_GT(bar.width(), 2 * w + 3 + 40);
    EXPECT_EQ(bar.height(), bar.ButtonRect(1).height());
}

TEST(Dovecrest, ClicksReportIndexAndKeyAndOnlyFromUsableButtons) {
    Bar t;
    t.bar.AddButton(QStringLiteral("TextColor"), 1, solid(Qt::red));
    // A separator uses up an index like any button, so Bold is number 3 and not 2.
    t.bar.AddButton(QString(), Dovecrest::StyleSeparator);
    t.bar.AddButton(QStringLiteral("Bold"), 1, solid(Qt::black));
    t.bar.AddButton(QStringLiteral("Off"), 1, solid(Qt::gray), QString(), QColor(), false, QString(), false, false, 0,
                    false);

    t.click(1);
    t.click(2); // separator
    t.click(3);
    t.click(4); // disabled
    // Four clicks, two signals: the separator and the disabled button stay silent.
    ASSERT_EQ(t.clicks.size(), 2);
    EXPECT_EQ(t.clicks[0][0].toInt(), 1);
    EXPECT_EQ(t.clicks[0][1].toString(), QStringLiteral("TextColor"));
    EXPECT_EQ(t.clicks[1][0].toInt(), 3);
    EXPECT_EQ(t.clicks[1][1].toString(), QStringLiteral("Bold"));

    // A press on one button released over another clicks neither.
    QTest::mousePress(&t.bar, Qt::LeftButton, {}, t.centre(1));
    // A click needs press and release on the same button, which lets a user slide off to cancel.
    QTest::mouseRelease(&t.bar, Qt::LeftButton, {}, t.centre(3));
    EXPECT_EQ(t.clicks.size(), 2);

    // The host latches the pressed look itself; clicking does not flip it and setting it is silent.
    EXPECT_FALSE(t.bar.ButtonPressed(3));
    t.bar.setButtonPressed(3, true);
    EXPECT_EQ(t.clicks.size(), 2);

    t.click(3, Qt::RightButton);
    ASSERT_EQ(t.rights.size(), 1);
    EXPECT_EQ(t.rights[0][0].toInt(), 3);
    EXPECT_EQ(t.rights[0][1].toString(), QStringLiteral("Bold"));
    EXPECT_EQ(t.clicks.size(), 2);
    // Kept in the bar's own coordinates, so a host can hand it to ButtonAt to find what was
    // clicked.
    EXPECT_EQ(t.bar.LastMousePosition(), t.centre(3));
    EXPECT_EQ(t.bar.ButtonAt(t.bar.LastMousePosition()), 3);
    // 0 means no button here, which cannot be mistaken for one since indexes start at 1.
    EXPECT_EQ(t.bar.ButtonAt(QPoint(t.bar.width() + 5, 2)), 0);
}

TEST(Dovecrest, CloseRequestsComeFromTheCloseBoxOrAMiddleClick) {
    Bar t;
    // The two buttons differ in the last argument: the first has no close box, the second has one.
    t.bar.AddButton(QStringLiteral("#own"), 1, QPixmap(), QString(), QColor(0xFF, 0, 0xFF), true,
                    QStringLiteral("#own"), false, false);
    t.bar.AddButton(QStringLiteral("#other *"), 1, QPixmap(), QString(), QColor(0xFF, 0, 0xFF), true,
                    QStringLiteral("#other *"), false, true);
    const QRect r = t.bar.ButtonRect(2);
    // Seven pixels in from the right edge, at mid height, falls inside the close box.
    const QPoint cross(r.right() - 7, r.center().y());
    QTest::mouseClick(&t.bar, Qt::LeftButton, {}, cross);
    ASSERT_EQ(t.closes.size(), 1);
    EXPECT_EQ(t.closes[0][0].toInt(), 2);
    EXPECT_EQ(t.closes[0][1].toString(), QStringLiteral("#other *"));
    // Hitting the close box must not count as a click on the button too.
    EXPECT_EQ(t.clicks.size(), 0);

    // The caption part of the same button is an ordinary click.
    QTest::mouseClick(&t.bar, Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
    EXPECT_EQ(t.clicks.size(), 1);

    t.click(2, Qt::MiddleButton);
    t.click(1, Qt::MiddleButton); // no close box: no request
    // One request from the close box and one from the middle click on button 2; button 1 added
    // none.
    EXPECT_EQ(t.closes.size(), 2);
}

TEST(Dovecrest, AHandlerMayRebuildOrDeleteTheBarInsideTheClick) {
    // Made on the heap because a handler further down deletes it.
    auto* bar = new Dovecrest;
    bar->setAutoSize(true);
    bar->show();
    bar->AddButton(QStringLiteral("a"), 1, solid(Qt::red));
    bar->AddButton(QStringLiteral("b"), 1, solid(Qt::red));
    int rebuilt = 0;
    // Removes the very button whose click is being reported, so the bar must not hold on to that
    // button's data after the signal.
    QObject::connect(bar, &Dovecrest::ButtonClick, bar, [&](int, const QString&) {
        while (bar->ButtonCount() > 0)
            bar->RemoveButton(1);
        bar->AddButton(QStringLiteral("c"));
        ++rebuilt;
    });
    // Button 2 no longer exists when the handler returns, as only one button is added back.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ButtonRect(2).center());
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(bar->ButtonCount(), 1);

    QPointer<Dovecrest> watch(bar);
    // Takes the rebuilding handler off first, so that the deleting one runs alone.
    QObject::disconnect(bar, &Dovecrest::ButtonClick, nullptr, nullptr);
    // Deletes the sender during its own signal; code in the bar that runs after the emit may not
    // touch any member.
    QObject::connect(bar, &Dovecrest::ButtonClick, bar, [&](int, const QString&) { delete bar; });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ButtonRect(1).center());
    EXPECT_TRUE(watch.isNull());
}

TEST(Dovecrest, PicturesUseTheMaskColourAsTransparentOnTheBackColour) {
    Dovecrest bar;
    QPixmap pic(16, 16);
    pic.fill(QColor(0xFF, 0x00, 0xFF));
    {
        QPainter p(&pic);
        // Leaves a magenta border four pixels wide around a green square of 8 * 8 = 64 pixels.
        p.fillRect(4, 4, 8, 8, QColor(0x00, 0x80, 0x00));
    }
    // No mask colour is given, so the test relies on the default one being this magenta.
    bar.AddButton(QStringLiteral("p"), 1, pic);
    bar.setAutoSize(true);
    bar.setBackColor(QColor(0x20, 0x40, 0x60));
    const QImage img = bar.grab().toImage();
    const QRect r = bar.ButtonRect(1);
    int magenta = 0, green = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            magenta += c == QColor(0xFF, 0x00, 0xFF);
            green += c == QColor(0x00, 0x80, 0x00);
        }
    EXPECT_EQ(magenta, 0);
    // Exactly 64 shows that the picture was drawn once, unscaled and without blended edges.
    EXPECT_EQ(green, 64);
    EXPECT_EQ(img.pixelColor(r.left() + 2, r.top() + 2), QColor(0x20, 0x40, 0x60));
    EXPECT_EQ(bar.BackColor(), QColor(0x20, 0x40, 0x60));
}

TEST(Dovecrest, ShowsTheToolTipOfTheButtonUnderThePointer) {
    Bar t;
    t.bar.AddButton(QStringLiteral("Search"), 1, solid(Qt::red), QStringLiteral("Search / Add User"));
    t.bar.AddButton(QStringLiteral("Quiet"), 1, solid(Qt::red));
    // The event takes the position twice, in the bar's coordinates and on the screen.
    QHelpEvent help(QEvent::ToolTip, t.centre(1), t.bar.mapToGlobal(t.centre(1)));
    QCoreApplication::sendEvent(&t.bar, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Search / Add User"));
    QHelpEvent none(QEvent::ToolTip, t.centre(2), t.bar.mapToGlobal(t.centre(2)));
    QCoreApplication::sendEvent(&t.bar, &none);
    // Qt may hide a tool tip with a short delay, hence the wait.
    EXPECT_TRUE(zztest::waitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST(Dovecrest, IsCreatedByItsRegisteredClassName) {
    // The class name has to be registered before createControl can find it.
    registerDovecrestControls();
    QWidget host;
    // The host becomes the parent and so deletes the control; the test must not.
    QObject* made = platform::createControl(QStringLiteral("dovecrest.toolbar"), &host);
    auto* bar = qobject_cast<Dovecrest*>(made);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &host);
}

TEST(Dovecrest, AButtonTakesAClickAnywhereItIsDrawnOnABarTallerThanItsButtons) {
    Bar t;
    t.bar.AddButton(QStringLiteral("Ban"), 1, QPixmap(), QString(), QColor(), false, QStringLiteral("Ban/Unban"));
    // A host that makes the bar taller than its buttons, as the operator panel does.
    t.bar.setAutoSize(false);
    // Keeps the width that automatic sizing had set and adds 10 pixels to the height.
    t.bar.resize(t.bar.width(), t.bar.sizeHint().height() + 10);
    const QRect r = t.bar.ButtonRect(1);
    EXPECT_EQ(r.height(), t.bar.height()) << "the button fills the bar's height";
    // Includes both extreme corners: QRect's bottomRight is the last pixel inside, so it must
    // still hit the button.
    const QPoint points[] = {r.topLeft(), {r.center().x(), r.top() + 1}, r.center(), {r.center().x(), r.bottom()},
                             r.bottomRight()};
    for (const QPoint& p : points) {
        // Comparing with the count before each click shows which point failed, where a total at
        // the end would not.
        const qsizetype before = t.clicks.size();
        QTest::mouseClick(&t.bar, Qt::LeftButton, {}, p);
        EXPECT_EQ(t.clicks.size(), before + 1) << p.x() << "," << p.y();
    }
}

TEST(Dovecrest, ButtonsShowAnEdgeAtRestAndChangeUnderThePointerAndWhenHeld) {
    Bar t;
    const QColor back(200, 220, 240);
    t.bar.setBackColor(back);
    t.bar.AddButton(QStringLiteral("Enter"), 1, QPixmap(), QString(), QColor(), false, QStringLiteral("Enter"));
    t.bar.AddButton(QStringLiteral("Off"), 1, QPixmap(), QString(), QColor(), false, QStringLiteral("Off"), false,
                    false, 0, false);
    auto picture = [&] { return t.bar.grab().toImage(); };
    // Looks at the outermost pixel of the button, where the edge is drawn.
    auto edge = [&](const QImage& img, int index) { return img.pixelColor(t.bar.ButtonRect(index).bottomRight()); };
    // Two pixels in from the corner is past the edge and still clear of the caption in the middle.
    auto face = [&](const QImage& img, int index) {
        const QRect r = t.bar.ButtonRect(index);
        return img.pixelColor(r.left() + 2, r.top() + 2);
    };
    const QImage rest = picture();
    EXPECT_NE(edge(rest, 1), back) << "an enabled button shows its edge";
    EXPECT_EQ(edge(rest, 2), back) << "a disabled one stays flat";

    // From somewhere else first: a move to where the pointer already is (as a test before may have left it)
    // is no move at all.
    QTest::mouseMove(&t.bar, t.centre(2));
    // The pointer now comes in from the other button, so the bar sees a real move onto this one.
    QTest::mouseMove(&t.bar, t.centre(1));
    const QImage hover = picture();
    EXPECT_NE(face(hover, 1), face(rest, 1)) << "the face changes under the pointer";

    // Only pressed, with the release after the picture is taken, so the grab shows the held look.
    QTest::mousePress(&t.bar, Qt::LeftButton, {}, t.centre(1));
    const QImage held = picture();
    EXPECT_NE(face(held, 1), face(hover, 1));
    // Held must differ from rest as well as from hover, so all three looks can be told apart.
    EXPECT_NE(face(held, 1), face(rest, 1));
    QTest::mouseRelease(&t.bar, Qt::LeftButton, {}, t.centre(1));
    EXPECT_EQ(t.clicks.size(), 1);
}
