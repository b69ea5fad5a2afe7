/*
 * Drives a colour picker with hand-made mouse events and compares three things: the pixels of its
 * drawn surface, the positions of its two markers and the colours it reports by signal. The field
 * chooses a base colour, the bar shades that colour, and the report is the bar's colour at the row
 * of the ticks, so a move in either part can change it. A helper shows and starts the widget
 * before the test touches it. Field and bar are drawn from pixel 1, so pixel y shows row y - 1.
 */
#include "zuriziziz/chattext/colorpicker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kBarSample = ColorPicker::SampleX;

// The spy is initialised after the picker it listens to and before the constructor body runs, so a
// signal raised by Start would be counted too.
struct Picker {
    ColorPicker picker;
    QSignalSpy reported{&picker, &ColorPicker::ColorSelected};
    Picker() {
        picker.SetBackColor(0xC8D0D4);
        picker.show();
        picker.Start();
    }
    // sendEvent returns after the widget has handled the event, so a check may follow at once. It
    // also skips the window system's choice of a target, which is why points outside the widget
    // can be sent.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(pos), QPointF(picker.mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&picker, &e);
    }
    void press(QPoint pos, Qt::MouseButton b = Qt::LeftButton) { send(QEvent::MouseButtonPress, pos, b, b); }
    void drag(QPoint pos) { send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
        send(QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
    }
    void click(QPoint pos) {
        press(pos);
        release(pos);
    }
    QColor at(int x, int y) const { return QColor::fromRgb(picker.surface().pixel(x, y)); }
    // Needs at least one report, since last() may not be called on an empty spy.
    QColor lastReported() const { return zz::ToQColor(reported.last().at(0).value<int32_t>()); }
};

QColor inverted(const QColor& c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

} // namespace

TEST(ColorPicker, FieldColoursFollowTheSectorTableMirroredLeftToRight) {
    struct Case {
        int column, row;
        QColor rgb;
    };
    // Along the top row one channel changes by 6 a column: blue is 42 * 6 = 252 at column 42, and
    // red is 255 - 42 * 6 = 3 at column 84. The neighbouring columns sit where one channel stops
    // changing and another starts. At row 127 the factor is 0.5, so 127.5 becomes 128 and 252
    // becomes 126.
    const std::vector<Case> cases = {
        {0, 0, QColor(255, 0, 0)},
        {42, 0, QColor(255, 0, 252)},
        {43, 0, QColor(249, 0, 255)},
        {84, 0, QColor(3, 0, 255)},
        {85, 0, QColor(0, 0, 255)},
        {86, 0, QColor(0, 0, 255)},
        {128, 0, QColor(0, 252, 255)},
        {129, 0, QColor(0, 255, 249)},
        {170, 0, QColor(0, 255, 3)},
        {171, 0, QColor(0, 255, 0)},
        {212, 0, QColor(246, 255, 0)},
        {213, 0, QColor(255, 249, 0)},
        {255, 0, QColor(255, 0, 0)},
        // Halfway down: f = 1 - 127.5/255 rounded per channel, halves to even.
        {42, 127, QColor(128, 0, 126)},
        {100, 255, QColor(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorPicker::FieldColor(c.column, c.row).name().toStdString(), c.rgb.name().toStdString())
            << c.column << "," << c.row;

    Picker t;
    // Column c is shown at x = 256 - c: red at both ends of the top row, yellow near the left.
    EXPECT_EQ(t.at(ColorPicker::FieldRight - 213, 1), QColor(255, 249, 0));
    EXPECT_EQ(t.at(ColorPicker::FieldRight - 128, 1), QColor(0, 252, 255));
    EXPECT_EQ(t.at(100, ColorPicker::FieldBottom), QColor(0, 0, 0));
}

TEST(ColorPicker, StartPutsTheRingTopLeftTheTicksAtTheTopAndRaisesNothing) {
    Picker t;
    EXPECT_EQ(t.picker.size(), QSize(292, 269));
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(1, 1));
    EXPECT_EQ(t.picker.barMarker(), 1.0);
    EXPECT_EQ(t.reported.size(), 0);
    // The bar runs from red at the top to white at the bottom.
    EXPECT_EQ(t.at(kBarSample, 1), QColor(255, 0, 0));
    EXPECT_EQ(t.at(kBarSample, 128), ColorPicker::BarColor(QColor(255, 0, 0), 127));
    EXPECT_EQ(t.at(kBarSample, 256), QColor(255, 255, 255));
    // Markers are drawn by inversion: the ring 5 pixels right of its centre, the ticks beside the bar.
    EXPECT_EQ(t.at(6, 1), inverted(ColorPicker::FieldColor(250, 0)));
    // The 0xC8D0D4 set by the helper carries red in its low byte, so it reads D4, D0, C8 here.
    const QColor back(0xD4, 0xD0, 0xC8);
    EXPECT_EQ(t.at(ColorPicker::BarRight + 3, 1), inverted(back));
    EXPECT_EQ(t.at(ColorPicker::BarLeft - 3, 1), inverted(back));
    // Row 40 is well below the ticks at row 1, so the same column shows plain background.
    EXPECT_EQ(t.at(ColorPicker::BarRight + 3, 40), back);
}

TEST(ColorPicker, StartAgainShowsExactlyOneRingAndOnePairOfTicks) {
    Picker t;
    // Held by value: QImage detaches when its data is painted on, so later clicks leave this copy
    // as it is.
    const QImage fresh = t.picker.surface();
    t.click(QPoint(120, 200));
    t.click(QPoint(275, 90));
    // Proves that the clicks changed the image. Inverting the same pixels twice restores them, so
    // comparing whole images after the restart finds both a marker left behind and one cancelled
    // by a second drawing.
    EXPECT_NE(t.picker.surface(), fresh);
    t.picker.Start();
    EXPECT_EQ(t.picker.surface(), fresh);
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(1, 1));
}

TEST(ColorPicker, PressingTheBottomRowMakesTheBarRunFromBlackAndReportsBlack) {
    Picker t;
    t.click(QPoint(100, ColorPicker::FieldBottom));
    // The ticks are still on row 1, so the one report is the top colour of the rebuilt bar.
    ASSERT_EQ(t.reported.size(), 1);
    EXPECT_EQ(t.at(kBarSample, 1), QColor(0, 0, 0));
    EXPECT_EQ(t.at(kBarSample, 256), QColor(255, 255, 255));
    EXPECT_EQ(t.lastReported(), QColor(0, 0, 0));
}

TEST(ColorPicker, BarPressesAreLimitedToTheBarsRowsAndTheHitAreaIsWider) {
    struct Case {
        QPoint press;
        bool counts;
        double row;
    };
    const std::vector<Case> cases = {
        {{260, 100}, false, 1},                           // between the field and the bar
        {{285, 100}, true, 100},                          // on the ticks' side, inside the hit area
        {{290, 100}, false, 1},                           // just outside it on the right
        {{263, 100}, false, 1},                           // the bar's frame column
        {{270, 0}, true, 1},                              // above the bar: limited to its top row
        {{270, -1}, true, 1},                             // the margin of two pixels above
        {{270, -2}, false, 1},   {{270, 258}, true, 256}, // below: limited to its bottom row
        {{270, 259}, false, 1},
    };
    for (const Case& c : cases) {
        // A new picker for each case, because a refused press is recognised by the ticks still
        // being on their starting row 1.
        Picker t;
        t.click(c.press);
        EXPECT_EQ(t.reported.size(), c.counts ? 1 : 0) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(t.picker.barMarker(), c.row) << c.press.x() << "," << c.press.y();
        if (c.counts) {
            EXPECT_EQ(t.lastReported(), t.at(kBarSample, int(c.row)));
        }
    }
}

TEST(ColorPicker, DraggingOutOfTheFieldKeepsTheRingOnItsEdge) {
    Picker t;
    t.press(QPoint(200, 50));
    t.drag(QPoint(400, 50));
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(256, 50));
    t.drag(QPoint(-30, 400));
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(1, 256));
    // One report for the press and one for each of the two drags, even where the position had to
    // be limited.
    EXPECT_EQ(t.reported.size(), 3);
    t.release(QPoint(-30, 400));
    // After the release, movement with the button up changes nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&t.picker, &move);
    t.drag(QPoint(100, 100)); // no press started a drag
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(1, 256));
    // Still 3, so neither the release nor the two later moves reported anything.
    EXPECT_EQ(t.reported.size(), 3);
}

TEST(ColorPicker, DraggingOnTheBarMovesTheTicksWhateverTheX) {
    Picker t;
    t.press(QPoint(270, 10));
    // The press decides which part is dragged. x = 20 lies over the field, yet the ring stays at
    // (1, 1).
    t.drag(QPoint(20, 120));
    EXPECT_EQ(t.picker.barMarker(), 120.0);
    EXPECT_EQ(t.picker.fieldMarker(), QPoint(1, 1));
    t.drag(QPoint(270, 999));
    EXPECT_EQ(t.picker.barMarker(), 256.0);
    EXPECT_EQ(t.lastReported(), QColor(255, 255, 255));
}

TEST(ColorPicker, MovingTheRingKeepsTheTicksAndReportsTheNewBarAtTheOldRow) {
    Picker t;
    t.click(QPoint(270, 64));
    ASSERT_EQ(t.picker.barMarker(), 64.0);
    // Column 86 is pure blue at full brightness.
    t.click(QPoint(ColorPicker::FieldRight - 86, 1));
    EXPECT_EQ(t.picker.barMarker(), 64.0);
    // The ticks at pixel 64 point at bar row 63.
    const QColor expected = ColorPicker::BarColor(QColor(0, 0, 255), 63);
    EXPECT_EQ(t.at(kBarSample, 64), expected);
    EXPECT_EQ(t.lastReported(), expected);
    EXPECT_EQ(t.picker.lastColor(), zz::FromQColor(expected));
}

TEST(ColorPicker, OnlyTheLeftButtonCounts) {
    Picker t;
    const QImage before = t.picker.surface();
    t.press(QPoint(100, 100), Qt::RightButton);
    t.release(QPoint(100, 100), Qt::RightButton);
    t.press(QPoint(270, 100), Qt::MiddleButton);
    EXPECT_EQ(t.reported.size(), 0);
    EXPECT_EQ(t.picker.surface(), before);
}

TEST(ColorPicker, BeforeStartOnlyTheBackgroundShowsAndPressesDoNothing) {
    // Built without the helper, which would call Start.
    ColorPicker picker;
    QSignalSpy reported(&picker, &ColorPicker::ColorSelected);
    // Low byte first: 0x0A, 0x14 and 0x1E give red 10, green 20 and blue 30.
    picker.SetBackColor(0x1E140A);
    picker.resize(300, 280);
    const QImage shown = picker.grab().toImage();
    EXPECT_EQ(shown.pixelColor(100, 100), QColor(10, 20, 30));
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&picker, &e);
    EXPECT_EQ(reported.size(), 0);
}
