/*
 * Drives a ScrollBox, a whole-number edit with a vertical bar beside it that works as a stepper,
 * through keys, pastes, bar clicks and property writes. ScrollFixture shows the box, finds its
 * edit and bar by object name and records the text seen at each Change. The bar holds no number of
 * its own: a move away from its middle value 1 steps the text, and the bar then goes back to 1,
 * which the tests check after the steps. Other tests cover the lock, the host's say over keys,
 * enabling, layout and auto-repeat.
 */
#include "pembrook/scrollbox.h"
#include "tests/pembrook/fieldhost.h"
#include "tests/support/testenv.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pembrook;
using pembrooktest::FieldHost;

namespace {

// Declaration order counts here too, as the host takes the box and the two lookups search the
// host. The height of 100 leaves a track between the arrows for the clicks on either side of the
// thumb.
struct ScrollFixture {
    ScrollBox* box = new ScrollBox;
    FieldHost host{box, 100};
    QLineEdit* txtNo = host.box("txtNo");
    QScrollBar* bar = host.bar("VScroll");
    QStringList changes; // the text seen at every Change

    ScrollFixture() {
        box->ReadProperties({{QStringLiteral("Text"), 0}});
        // Connected after the first write of 0, and the list is cleared once the edit has the
        // focus, so it holds just what a test causes.
        QObject::connect(box, &ScrollBox::Change, [this] { changes << txtNo->text(); });
        host.focus(txtNo);
        changes.clear();
    }
};

} // namespace

TEST(ScrollBox, KeysPastesBarStepsAndWrites) {
    ScrollFixture f;
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        int caret; // -1: not checked
    };
    FieldHost& h = f.host;
    QLineEdit* t = f.txtNo;
    // One continuous run: the expected text of a row depends on the rows before it. Down stops at
    // values below 1, so -2 and 0 stay put, while up works from any number shown here, as from -3
    // to -2. Writes round halves to the even neighbour, which takes 2.5 to 2 but 3.5 to 4.
    const std::vector<Step> steps = {
        {"caret after the 0, type 5",
         [&] {
             h.key(Qt::Key_End);
             h.type(QStringLiteral("5"));
         },
         "5", 1},
        {"type 7", [&] { h.type(QStringLiteral("7")); }, "57", 2},
        {"letters and signs are filtered", [&] { h.type(QStringLiteral("a-.x ")); }, "57", 2},
        {"delete every digit",
         [&] {
             // Removing the last digit leaves no empty field: 57 becomes 5, then 0 with the caret
             // in front of it. That is why the 5 typed next gives 50 and not 5.
             h.key(Qt::Key_Backspace);
             h.key(Qt::Key_Backspace);
         },
         "0", 0},
        {"then 5 goes before the 0", [&] { h.type(QStringLiteral("5")); }, "50", 1},
        {"leading zeros go",
         [&] {
             // The 0 replaces the selected text, the second 0 collapses into it, and the 7 then
             // pushes the leading zero out.
             t->selectAll();
             h.type(QStringLiteral("0"));
             h.type(QStringLiteral("07"));
         },
         "7", 1},
        {"a pasted 12abc keeps its number",
         [&] {
             t->selectAll();
             h.paste(QStringLiteral("12abc"));
         },
         "12", -1},
        {"a pasted -3 stays negative",
         [&] {
             // The minus sign is refused as a typed key, so pasting is the way this run gets a
             // negative number into the field.
             t->selectAll();
             h.paste(QStringLiteral("-3"));
         },
         "-3", -1},
        {"bar up from -3", [&] { h.clickBar(f.bar, true); }, "-2", -1},
        {"bar down stops below 1", [&] { h.clickBar(f.bar, false); }, "-2", -1},
        {"write 0", [&] { f.box->setText(0); }, "0", 0},
        {"down at 0 stays 0", [&] { h.clickBar(f.bar, false); }, "0", -1},
        {"up from 0", [&] { h.clickBar(f.bar, true); }, "1", -1},
        {"track above the thumb steps up", [&] { h.clickTrack(f.bar, true); }, "2", -1},
        {"track below the thumb steps down", [&] { h.clickTrack(f.bar, false); }, "1", -1},
        {"up arrow key on the bar",
         [&] {
             h.focus(f.bar, Qt::TabFocusReason);
             h.key(Qt::Key_Up);
         },
         "2", -1},
        {"down arrow key on the bar",
         [&] {
             // Three steps from 2 give 1, 0 and 0 again, which shows that the arrow keys obey the
             // same lower stop as clicks.
             h.key(Qt::Key_Down);
             h.key(Qt::Key_Down);
             h.key(Qt::Key_Down);
         },
         "0", -1},
        {"write 2.5", [&] { f.box->setText(2.5); }, "2", -1},
        {"write 3.5", [&] { f.box->setText(3.5); }, "4", -1},
        {"write abc", [&] { f.box->setText(QStringLiteral("abc")); }, "0", -1},
        {"write 20", [&] { f.box->setText(QStringLiteral("20")); }, "20", -1},
        {"write an empty text", [&] { f.box->setText(QString()); }, "0", -1},
        {"write 6667", [&] { f.box->setText(QStringLiteral("6667")); }, "6667", -1},
        {"write the empty value", [&] { f.box->setText(QVariant()); }, "0", -1},
        {"write 12:00", [&] { f.box->setText(QStringLiteral("12:00")); }, "12", -1},
        {"write 1240", [&] { f.box->setText(1240); }, "1240", -1},
        {"write &H10 and blanks", [&] { f.box->setText(QStringLiteral(" &H 10 ")); }, "16", -1},
        {"the null value is refused", [&] { EXPECT_FALSE(f.box->setText(nullValue())); }, "16", -1},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(t->text(), QString::fromLatin1(s.text)) << s.what;
        if (s.caret >= 0) {
            EXPECT_EQ(t->cursorPosition(), s.caret) << s.what;
        }
        // Resting at 1 leaves the bar room to move both ways. If it stayed where a step had put
        // it, a second step in the same direction would have nowhere to go.
        EXPECT_EQ(f.bar->value(), 1) << s.what;
        // Text gives the number as a double, not the string on show.
        EXPECT_EQ(f.box->Text(), QVariant(QString::fromLatin1(s.text).toDouble())) << s.what;
    }
    // Every Change saw a normalised text.
    ASSERT_FALSE(f.changes.isEmpty());
    // A text is normalised when reading its number and printing it again changes nothing. A
    // handler that had seen "05" or an empty field would fail here, as those print as 5 and 0.
    for (const QString& seen : f.changes)
        EXPECT_EQ(seen, wholeNumberText(ReadLeadingNumber(seen))) << seen.toStdString();
}

TEST(ScrollBox, TextIsAWholeNumberThatPrintsWithoutFraction) {
    ScrollFixture f;
    // Goes through Qt's property system, as a host that knows the field by name would. The string
    // comes back as a double, and prints as 20 without a decimal part.
    f.box->setProperty("Text", QStringLiteral("20"));
    const QVariant v = f.box->property("Text");
    EXPECT_EQ(v.metaType().id(), QMetaType::Double);
    EXPECT_EQ(v.toString(), QStringLiteral("20"));
    f.box->setText(994);
    EXPECT_EQ(f.box->Text().toDouble(), 994);
}

TEST(ScrollBox, LockedStepsNothingButStillRaisesKeyPress) {
    ScrollFixture f;
    f.box->setText(5);
    f.box->setLocked(true);
    int keys = 0;
    QObject::connect(f.box, &ScrollBox::KeyPress, [&](int&) { ++keys; });
    // End is pressed after the connection, yet the count below is 2, so a key that types no
    // character raises no KeyPress.
    f.host.key(Qt::Key_End);
    f.host.type(QStringLiteral("12"));
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(f.txtNo->text(), QStringLiteral("5"));
    f.host.clickBar(f.bar, true);
    f.host.clickBar(f.bar, false);
    EXPECT_EQ(f.txtNo->text(), QStringLiteral("5"));
    EXPECT_EQ(f.bar->value(), 1);
    EXPECT_TRUE(f.box->Locked());
    f.box->setLocked(false);
    // The same click now steps, which shows that the earlier clicks did hit the arrow and were
    // held back by the lock alone.
    f.host.clickBar(f.bar, true);
    EXPECT_EQ(f.txtNo->text(), QStringLiteral("6"));
}

// The host's handler runs before the digit filter and its answer is filtered again. Of "9x1x" the
// 9 is dropped as 0, each x enters as 7, and the 1 comes back as a letter and is refused, leaving
// 77.
TEST(ScrollBox, HostJudgesKeysThroughKeyPress) {
    ScrollFixture f;
    QObject::connect(f.box, &ScrollBox::KeyPress, [](int& code) {
        if (code == '9')
            code = 0; // the host refuses nines
        else if (code == 'x')
            code = '7'; // and turns x into 7
        else if (code == '1')
            code = 'a'; // a letter from the host is still filtered
    });
    f.host.key(Qt::Key_End);
    f.host.type(QStringLiteral("9x1x"));
    EXPECT_EQ(f.txtNo->text(), QStringLiteral("77"));
}

TEST(ScrollBox, EnabledActsOnTheBoxAndTheBarTogether) {
    ScrollFixture f;
    f.box->setEnabled(false);
    EXPECT_FALSE(f.box->Enabled());
    EXPECT_FALSE(f.txtNo->isEnabled());
    EXPECT_FALSE(f.bar->isEnabled());
    EXPECT_TRUE(f.box->isEnabled()); // never disabled as a whole
    // Qt property names are case-sensitive, so this reaches the field's own Enabled and not the
    // "enabled" of QWidget.
    f.box->setProperty("Enabled", true);
    EXPECT_TRUE(f.box->Enabled());
    EXPECT_TRUE(f.bar->isEnabled());
}

TEST(ScrollBox, ResizeKeepsTheBarAtTheRightEdge) {
    ScrollFixture f;
    f.host.resizeField(200, 40);
    // QRect::right() is x plus width minus 1, hence 199 for a field 200 wide.
    EXPECT_EQ(f.bar->geometry().right(), 199);
    EXPECT_EQ(f.bar->x(), f.txtNo->width());
    EXPECT_EQ(f.txtNo->height(), 40);
    EXPECT_EQ(f.txtNo->width(), 200 - f.bar->width());
    EXPECT_EQ(f.bar->height(), 40);
    // The bar's width follows the logical resolution. At 96 dots per inch it is 220 * 96 / 1440 =
    // 14.67, rounded to 15, which leaves 185 for the edit.
    EXPECT_EQ(f.bar->width(), qRound(220 * f.box->logicalDpiX() / 1440.0));
}

TEST(ScrollBox, HoldingAnArrowStepsRepeatedly) {
    ScrollFixture f;
    QStyleOptionSlider opt;
    // The option repeats the bar's state, range 0 to 2 at value 1, so that the style can tell
    // where it draws the up arrow.
    opt.initFrom(f.bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = 0;
    opt.maximum = 2;
    opt.sliderPosition = opt.sliderValue = 1;
    opt.singleStep = opt.pageStep = 1;
    const QPoint up =
        f.bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSubLine, f.bar).center();
    QTest::mousePress(f.bar, Qt::LeftButton, Qt::NoModifier, up);
    // The text starts at 0 and the single press gives 1, so 3 can be reached only by the bar's
    // auto-repeat. That works only if the bar returns to 1 between repeats, since it would
    // otherwise stop at its end after one step.
    EXPECT_TRUE(zztest::waitFor([&] { return f.box->Text().toDouble() >= 3; }, 3000));
    QTest::mouseRelease(f.bar, Qt::LeftButton, Qt::NoModifier, up);
    EXPECT_EQ(f.bar->value(), 1);
}
