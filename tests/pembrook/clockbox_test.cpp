/*
 * Checks the ClockBox field by working its two scroll bars with simulated clicks and keys and by
 * writing values to it from code. The observed results are the displayed text, the value read
 * back, the number of Change events and the resting position of the bars. ClockFixture puts a
 * fresh field into a FieldHost window for each test. The TEST_P cases run under three locales,
 * because reading and showing a time must not depend on the regional settings.
 */
#include "pembrook/clockbox.h"
#include "tests/pembrook/fieldhost.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pembrook;
using pembrooktest::FieldHost;

namespace {

class ClockBoxLocales : public pembrooktest::LocaleTest {};

// A ClockBox in a shown window, with its parts looked up by object name. The member order matters:
// host needs box, and the three part pointers are fetched through host. The host's window becomes
// the parent of box and deletes it, so the fixture must not.
struct ClockFixture {
    ClockBox* box = new ClockBox;
    FieldHost host{box, 100};
    QLineEdit* txtTime = host.box("txtTime");
    QScrollBar* hours = host.bar("VScroll1");
    QScrollBar* minutes = host.bar("VScroll2");
    int changes = 0;

    // Starts the field at noon, as 0.5 is half a day. Change is connected afterwards, so this
    // first write is not counted.
    ClockFixture() {
        box->ReadProperties({{QStringLiteral("Text"), 0.5}});
        QObject::connect(box, &ClockBox::Change, [this] { ++changes; });
    }
    QTime shown() const { return box->Text().toDateTime().time(); }
};

} // namespace

// Runs one field through a list of steps. Each step starts from the text the previous one left, so
// inserting or moving a step changes what the later ones expect.
TEST_P(ClockBoxLocales, BarStepsWrapEachPartAndWritesShowHoursAndMinutes) {
    ClockFixture f;
    FieldHost& h = f.host;
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        int changes; // Change events the step raised
    };
    // A write that leaves the shown text as it was raises no Change: "2:35 PM" after 14:35 counts
    // 0. Numbers use the fraction of a day, so 0.75 is 18:00 and 2.5 is 12:00. Unreadable or empty
    // text gives 12:00, an empty QVariant 00:00, and the null value a blank field. Stepping a
    // blank field begins at 12:00 and raises two events, as in 12:00 and then 13:00 for hour up.
    const std::vector<Step> steps = {
        {"write 23:15", [&] { f.box->setText(QStringLiteral("23:15")); }, "23:15", 1},
        {"hour up wraps to 00", [&] { h.clickBar(f.hours, true); }, "00:15", 1},
        {"hour down wraps to 23", [&] { h.clickBar(f.hours, false); }, "23:15", 1},
        {"write 10:59", [&] { f.box->setText(QStringLiteral("10:59")); }, "10:59", 1},
        {"minute up wraps, the hour stays", [&] { h.clickBar(f.minutes, true); }, "10:00", 1},
        {"minute down wraps back", [&] { h.clickBar(f.minutes, false); }, "10:59", 1},
        {"hour keys on the focused bar",
         [&] {
             h.focus(f.hours, Qt::TabFocusReason);
             h.key(Qt::Key_Up);
         },
         "11:59", 1},
        {"page below the thumb", [&] { h.clickTrack(f.minutes, false); }, "11:58", 1},
        {"write the null value", [&] { f.box->setText(nullValue()); }, "", 1},
        {"hour up from empty starts at 12:00", [&] { h.clickBar(f.hours, true); }, "13:00", 2},
        {"write the null value again", [&] { f.box->setText(nullValue()); }, "", 1},
        {"minute down from empty", [&] { h.clickBar(f.minutes, false); }, "12:59", 2},
        {"write 14:35:50", [&] { f.box->setText(QStringLiteral("14:35:50")); }, "14:35", 1},
        {"write 2:35 PM", [&] { f.box->setText(QStringLiteral("2:35 PM")); }, "14:35", 0},
        {"write 0.75", [&] { f.box->setText(0.75); }, "18:00", 1},
        {"write a date and time", [&] { f.box->setText(QDateTime(QDate(2003, 3, 31), QTime(7, 5, 59))); }, "07:05", 1},
        {"write a date-time value", [&] { f.box->setText(dateTimeValue(37711.25)); }, "06:00", 1},
        {"write a date and time text", [&] { f.box->setText(QStringLiteral("2003-03-31 21:09")); }, "21:09", 1},
        {"write nonsense", [&] { f.box->setText(QStringLiteral("nonsense")); }, "12:00", 1},
        {"write 25:00",
         [&] {
             // The field already shows 12:00 from the step before. Writing 14:00 first makes the
             // fall back to 12:00 visible, which is why two changes are expected.
             f.box->setText(QStringLiteral("14:00"));
             f.box->setText(QStringLiteral("25:00"));
         },
         "12:00", 2},
        {"write an empty text", [&] { f.box->setText(QString()); }, "12:00", 0},
        {"write a number of days", [&] { f.box->setText(2.5); }, "12:00", 0},
        {"write the empty value", [&] { f.box->setText(QVariant()); }, "00:00", 1},
        {"SetTime", [&] { EXPECT_TRUE(f.box->SetTime(QTime(9, 41))); }, "09:41", 1},
        {"SetTime refuses a non-time", [&] { EXPECT_FALSE(f.box->SetTime(QStringLiteral("soon"))); }, "09:41", 0},
        {"SetTime refuses the null value", [&] { EXPECT_FALSE(f.box->SetTime(nullValue())); }, "09:41", 0},
    };
    for (const Step& s : steps) {
        f.changes = 0;
        s.act();
        EXPECT_EQ(f.txtTime->text(), QString::fromLatin1(s.text)) << s.what;
        EXPECT_EQ(f.changes, s.changes) << s.what;
        // Both bars must return to 1 after a step, whatever it did, because a bar left at an end
        // could not be stepped further that way.
        EXPECT_EQ(f.hours->value(), 1) << s.what;
        EXPECT_EQ(f.minutes->value(), 1) << s.what;
    }
}

TEST_P(ClockBoxLocales, TextReadsTheTimeOnTheBaseDay) {
    ClockFixture f;
    f.box->setText(QStringLiteral("14:35:50"));
    const QVariant v = f.box->Text();
    ASSERT_TRUE(isDateTimeValue(v));
    // The seconds of 14:35:50 are dropped, and the date part is day zero of the date-time count.
    // That is why 12:00 reads as exactly 0.5 below.
    EXPECT_EQ(v.toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(14, 35)));
    f.box->setText(QStringLiteral("12:00"));
    EXPECT_EQ(f.box->Text().toDouble(), 0.5);
    bool ok = false;
    EXPECT_EQ(f.box->GetTime(&ok).toDouble(), 0.5);
    EXPECT_TRUE(ok);
    f.box->setText(nullValue());
    EXPECT_TRUE(isNullValue(f.box->Text()));
    // ok is still true from the call above, so false here shows that GetTime writes the flag for a
    // null field too.
    f.box->GetTime(&ok);
    EXPECT_FALSE(ok);
}

TEST_P(ClockBoxLocales, LockedBarsStepNothingAndComeBackToTheirCentre) {
    ClockFixture f;
    f.box->setText(QStringLiteral("08:30"));
    f.box->setProperty("Locked", true);
    f.changes = 0;
    f.host.clickBar(f.hours, true);
    f.host.clickBar(f.minutes, false);
    EXPECT_EQ(f.txtTime->text(), QStringLiteral("08:30"));
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.hours->value(), 1);
    EXPECT_EQ(f.minutes->value(), 1);
    f.box->setLocked(false);
    f.host.clickBar(f.hours, false);
    f.host.clickBar(f.minutes, true);
    // 08:30 goes one hour down and one minute up to 07:31. The clicks made while locked have left
    // nothing behind that would add to these steps.
    EXPECT_EQ(f.txtTime->text(), QStringLiteral("07:31"));
}

TEST(ClockBox, TheTimeCannotBeTypedAndEnabledCoversTheBars) {
    ClockFixture f;
    f.host.focus(f.txtTime);
    f.host.type(QStringLiteral("99"));
    f.host.key(Qt::Key_Backspace);
    EXPECT_EQ(f.txtTime->text(), QStringLiteral("12:00"));
    // The read-only time box takes the focus, then the hour bar, then the minute bar.
    f.host.key(Qt::Key_Tab);
    EXPECT_EQ(f.host.focusName(), QStringLiteral("VScroll1"));
    f.host.key(Qt::Key_Tab);
    EXPECT_EQ(f.host.focusName(), QStringLiteral("VScroll2"));
    f.host.key(Qt::Key_Down);
    // Stepping the minute down from 12:00 wraps to 59 and leaves the hour at 12.
    EXPECT_EQ(f.txtTime->text(), QStringLiteral("12:59"));
    f.box->setEnabled(false);
    EXPECT_FALSE(f.box->Enabled());
    EXPECT_FALSE(f.hours->isEnabled());
    EXPECT_FALSE(f.minutes->isEnabled());
    EXPECT_FALSE(f.txtTime->isEnabled());
    // The field's own setEnabled disables its parts and reports through Enabled(), while the
    // containing QWidget stays enabled.
    EXPECT_TRUE(f.box->isEnabled());
}

TEST(ClockBox, ResizeKeepsOneBarAtEachEdge) {
    ClockFixture f;
    f.host.resizeField(150, 30);
    // The bar width follows the screen resolution. At 96 dpi it is 255 * 96 / 1440 = 17, so the
    // text box starts at 17 and is 150 - 34 = 116 wide.
    const int bar = qRound(255 * f.box->logicalDpiX() / 1440.0);
    EXPECT_EQ(f.hours->geometry(), QRect(0, 0, bar, 30));
    EXPECT_EQ(f.txtTime->geometry(), QRect(bar, 0, 150 - 2 * bar, 30));
    EXPECT_EQ(f.minutes->geometry(), QRect(150 - bar, 0, bar, 30));
}

INSTANTIATE_TEST_SUITE_P(Locales, ClockBoxLocales, ::testing::Values("C", "de_DE", "en_US"));
