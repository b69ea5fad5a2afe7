/*
 * Checks the DateBox field, whose day, month and year are separate line edits that correct
 * themselves as the focus leaves them. Tests type and move the focus through a FieldHost window,
 * or write values from code, then compare the three parts, the focused part, the Change count and
 * the date read back. Reading Text() builds a date from the parts as they stand, so a day or month
 * out of range rolls over. Locking the field switches off both the correction and the selecting on
 * entry, and several tests use that to set up raw parts.
 */
#include "pembrook/datebox.h"
#include "tests/pembrook/fieldhost.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pembrook;
using pembrooktest::FieldHost;

namespace {

class DateBoxLocales : public pembrooktest::LocaleTest {};

// A DateBox in a shown window, with its three editable parts found by name. box has to be declared
// before host, and host before the part pointers, because members are initialised in that order.
// The window owns the box.
struct DateFixture {
    DateBox* box = new DateBox;
    FieldHost host{box};
    QLineEdit* dd = host.box("txtDD");
    QLineEdit* mm = host.box("txtMM");
    QLineEdit* yyyy = host.box("txtYYYY");
    int changes = 0;

    DateFixture() {
        // Reading an empty property set places the field with its defaults. Until then it behaves
        // as locked, and the corrections under test would not happen. Connecting afterwards keeps
        // this out of the count.
        box->ReadProperties({});
        QObject::connect(box, &DateBox::Change, [this] { ++changes; });
    }
    // Joins the raw text of the parts without any date logic, so a blank field reads "//" and an
    // impossible date such as 31/02/2003 shows as it is.
    QString parts() const { return dd->text() + u'/' + mm->text() + u'/' + yyyy->text(); }
    QDate date() const { return box->Text().toDateTime().date(); }
    // Looks at the day part alone, in the palette group of an active window.
    bool red() const { return dd->palette().color(QPalette::Active, QPalette::Text) == QColor(255, 0, 0); }
};

} // namespace

// Steps share one field and continue from the parts and the focus the previous step left, so their
// order is part of the test.
TEST_P(DateBoxLocales, TypingMovesOnAndLeavingCorrectsEachPart) {
    DateFixture f;
    FieldHost& h = f.host;
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* parts;
        const char* focus;
    };
    const std::vector<Step> steps = {
        {"two day digits move to the month",
         [&] {
             h.focus(f.dd);
             // The second digit moves the focus to the month, and leaving the day is what turns 45
             // into 31. No explicit leave() is needed.
             h.type(QStringLiteral("45"));
         },
         "31//", "txtMM"},
        {"a month of 13 is 12 on leaving", [&] { h.type(QStringLiteral("13")); }, "31/12/", "txtYYYY"},
        {"year 3000 is 2099 on leaving",
         [&] {
             // Four digits do not move the focus out of the year, so leave() is needed to trigger
             // the correction to 2099.
             h.type(QStringLiteral("3000"));
             h.leave();
         },
         "31/12/2099", "other"},
        {"a day of 5 shows 05",
         [&] {
             h.focus(f.dd);
             h.type(QStringLiteral("5"));
             h.leave();
         },
         "05/12/2099", "other"},
        {"a day of 0 shows 01",
         [&] {
             h.focus(f.dd);
             h.type(QStringLiteral("0"));
             h.leave();
         },
         "01/12/2099", "other"},
        {"letters in the day show 01",
         [&] {
             h.focus(f.dd);
             h.type(QStringLiteral("ab"));
             h.leave();
         },
         "01/12/2099", "other"},
        {"year 0 is 1, then rebuilt",
         [&] {
             h.focus(f.yyyy);
             // The 0 is first raised to 1. The date is then rebuilt from the parts, and a year of
             // 1 is read as 2001.
             h.type(QStringLiteral("0"));
             h.leave();
         },
         "01/12/2001", "other"},
        {"31/02 stays until the year is left",
         [&] {
             // Starts from a valid 31 January so that only the month has to be typed. 31/02/2003
             // then stands until the year is left, when 31 - 28 = 3 days past February gives
             // 03/03/2003.
             f.box->setText(QStringLiteral("2003,01,31"));
             h.focus(f.mm);
             h.type(QStringLiteral("02"));
         },
         "31/02/2003", "txtYYYY"},
        {"leaving the year rebuilds the date", [&] { h.leave(); }, "03/03/2003", "other"},
        {"an empty day empties all on leaving the year",
         [&] {
             // Without a day no date can be built, so leaving the year blanks the month and the
             // year as well.
             f.dd->clear();
             h.focus(f.yyyy);
             h.leave();
         },
         "//", "other"},
        {"an empty part stays empty when left",
         [&] {
             h.focus(f.dd);
             h.leave();
         },
         "//", "other"},
        {"a date written as year,month,day", [&] { f.box->setText(QStringLiteral("2005,04,03")); }, "03/04/2005",
         "other"},
        {"Backspace at the start of the year goes to the month's end",
         [&] {
             h.focus(f.yyyy);
             // Entering the year selects its text, and Backspace would delete that selection.
             // Placing the cursor at 0 removes it, so the key moves back to the month instead.
             f.yyyy->setCursorPosition(0);
             h.key(Qt::Key_Backspace);
         },
         "03/04/2005", "txtMM"},
        {"and the next Backspace deletes the month's last digit", [&] { h.key(Qt::Key_Backspace); }, "03/0/2005",
         "txtMM"},
        {"Backspace with a selection deletes it",
         [&] {
             f.box->setText(QStringLiteral("2005,04,03"));
             h.focus(f.yyyy);
             // Selects the "20" of 2005. Backspace leaves "05", which the next step completes to
             // 2005 again on leaving.
             f.yyyy->setSelection(0, 2);
             h.key(Qt::Key_Backspace);
         },
         "03/04/05", "txtYYYY"},
        {"a two-digit year gets its century", [&] { h.leave(); }, "03/04/2005", "other"},
        {"Tab from the day reaches the month",
         [&] {
             h.focus(f.dd);
             h.key(Qt::Key_Tab);
         },
         "03/04/2005", "txtMM"},
        {"Tab from the month reaches the year", [&] { h.key(Qt::Key_Tab); }, "03/04/2005", "txtYYYY"},
        {"Shift+Tab from the year comes back to it", [&] { h.key(Qt::Key_Backtab); }, "03/04/2005", "txtYYYY"},
        {"writing 0 empties the field", [&] { f.box->setText(0); }, "//", "txtYYYY"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(f.parts(), QString::fromLatin1(s.parts)) << s.what;
        EXPECT_EQ(h.focusName(), QString::fromLatin1(s.focus)) << s.what;
    }
}

TEST_P(DateBoxLocales, TextBuildsTheDateFromThePartsAsTheyStand) {
    DateFixture f;
    struct Case {
        const char* dd;
        const char* mm;
        const char* yyyy;
        QDate date; // invalid: the empty value
    };
    // A day of 00 in March is the last day of February, month 13 is January of the next year, and
    // month 0 is December of the year before. Two-digit years get a century: 99 is 1999, 29 is
    // 2029. Blanks around digits are ignored, while letters, a missing part or a negative year
    // give no date.
    const std::vector<Case> cases = {
        {"31", "02", "2003", QDate(2003, 3, 3)},
        {"03", "04", "2005", QDate(2005, 4, 3)},
        {"00", "03", "2003", QDate(2003, 2, 28)},
        {"1", "13", "2003", QDate(2004, 1, 1)},
        {"1", "0", "2003", QDate(2002, 12, 1)},
        {" 7", "1 ", "2003", QDate(2003, 1, 7)},
        {"5", "6", "99", QDate(1999, 6, 5)},
        {"5", "6", "29", QDate(2029, 6, 5)},
        {"ab", "02", "2003", QDate()},
        {"1", "", "2003", QDate()},
        {"1", "1", "", QDate()},
        {"1", "1", "-5", QDate()},
    };
    f.box->setLocked(true); // no correction while the parts are set up
    for (const Case& c : cases) {
        f.dd->setText(QString::fromLatin1(c.dd));
        f.mm->setText(QString::fromLatin1(c.mm));
        f.yyyy->setText(QString::fromLatin1(c.yyyy));
        const QVariant v = f.box->Text();
        if (c.date.isValid()) {
            EXPECT_EQ(v.toDateTime(), QDateTime(c.date, QTime(0, 0))) << c.dd << "/" << c.mm << "/" << c.yyyy;
        } else {
            // An invalid QVariant stands for "no date", which is different from the null value.
            EXPECT_FALSE(v.isValid()) << c.dd << "/" << c.mm << "/" << c.yyyy;
        }
    }
}

TEST_P(DateBoxLocales, WritesFillThePartsOrTurnTheFieldRed) {
    DateFixture f;
    f.changes = 0;
    f.box->setText(QDate(2003, 3, 5));
    EXPECT_EQ(f.parts(), QStringLiteral("05/03/2003"));
    // Going from blank to a full date changes all three parts, and each raises its own Change.
    EXPECT_EQ(f.changes, 3);
    f.changes = 0;
    f.box->setText(QDate(2003, 4, 5)); // only the month changes
    EXPECT_EQ(f.changes, 1);
    f.box->setText(dateTimeValue(37681.75)); // the time of day is dropped
    // The fraction .75 would be 18:00. What remains is the day, 1 March 2003.
    EXPECT_EQ(f.date(), QDate(2003, 3, 1));
    f.box->setText(QStringLiteral("not a date"));
    // Text that cannot be read leaves the parts as they were. The colour is the sign that the
    // write failed.
    EXPECT_EQ(f.parts(), QStringLiteral("01/03/2003"));
    EXPECT_TRUE(f.red());
    f.box->setText(QString()); // emptying keeps the red
    EXPECT_EQ(f.parts(), QStringLiteral("//"));
    EXPECT_TRUE(f.red());
    f.box->setText(nullValue());
    EXPECT_TRUE(f.red());
    f.box->setText(1e9); // out of range
    EXPECT_TRUE(f.red());
    f.box->setText(QDate::currentDate());
    // A readable date is what takes the red away again. The blank, null and out-of-range writes
    // before it did not.
    EXPECT_FALSE(f.red());
    EXPECT_EQ(f.date(), QDate::currentDate());
    // false empties the field, just as writing 0 does.
    f.box->setText(false);
    EXPECT_EQ(f.parts(), QStringLiteral("//"));
    EXPECT_FALSE(f.box->Text().isValid());
}

TEST(DateBox, EnteringAPartSelectsItAndLockedTurnsTheHelpOff) {
    DateFixture f;
    f.box->setText(QStringLiteral("2003,03,07"));
    f.host.focus(f.mm);
    EXPECT_EQ(f.mm->selectedText(), QStringLiteral("03"));
    f.host.leave();

    f.box->setLocked(true);
    EXPECT_TRUE(f.box->Locked());
    f.host.focus(f.mm);
    EXPECT_FALSE(f.mm->hasSelectedText());
    f.host.type(QStringLiteral("9"));
    EXPECT_EQ(f.mm->text(), QStringLiteral("03"));
    f.box->setLocked(false);
    // 45 is a day that leaving would turn into 31 if the field were unlocked, so its survival
    // below shows that the lock stops the correction.
    f.dd->setText(QStringLiteral("45"));
    f.box->setLocked(true);
    f.host.focus(f.dd);
    f.host.leave();
    EXPECT_EQ(f.dd->text(), QStringLiteral("45")); // no correction while locked
}

TEST(DateBox, AHostSeesEveryKeyAndMayCancelIt) {
    DateFixture f;
    QString seen;
    // The key code arrives by reference, and setting it to 0 swallows the key. The handler sees x,
    // 1 and x, but only the 1 reaches the day.
    QObject::connect(f.box, &DateBox::KeyPress, [&](int& code) {
        seen += QChar(code);
        if (code == 'x') code = 0;
    });
    f.host.focus(f.dd);
    f.host.type(QStringLiteral("x1x"));
    EXPECT_EQ(seen, QStringLiteral("x1x"));
    EXPECT_EQ(f.dd->text(), QStringLiteral("1"));
}

TEST(DateBox, EnabledCoversThePartsAndSeparatorsNotTheFrame) {
    DateFixture f;
    f.box->setEnabled(false);
    EXPECT_FALSE(f.box->Enabled());
    for (const char* name : {"txtDD", "txt1", "txtMM", "txt2", "txtYYYY"})
        EXPECT_FALSE(f.host.box(name)->isEnabled()) << name;
    // The frame txtBor stays disabled in both states, so switching the field on must not enable it
    // along with the parts.
    EXPECT_FALSE(f.host.box("txtBor")->isEnabled());
    f.box->setEnabled(true);
    for (const char* name : {"txtDD", "txt1", "txtMM", "txt2", "txtYYYY"})
        EXPECT_TRUE(f.host.box(name)->isEnabled()) << name;
    EXPECT_FALSE(f.host.box("txtBor")->isEnabled());
    EXPECT_TRUE(f.box->isEnabled());
}

TEST(DateBox, ResizeStretchesTheFrameAndThePartHeights) {
    DateFixture f;
    const int ddX = f.dd->x(), ddW = f.dd->width();
    f.host.resizeField(140, 40);
    EXPECT_EQ(f.host.box("txtBor")->geometry(), QRect(0, 0, 140, 40));
    // The part height is the field height less a margin that follows the resolution. At 96 dpi
    // that is 75 * 96 / 1440 = 5, giving 35. Position and width must not move.
    EXPECT_EQ(f.dd->height(), 40 - qRound(75 * f.box->logicalDpiY() / 1440.0));
    EXPECT_EQ(f.dd->x(), ddX);
    EXPECT_EQ(f.dd->width(), ddW);
}

INSTANTIATE_TEST_SUITE_P(Locales, DateBoxLocales, ::testing::Values("C", "de_DE", "en_US"));

// QLineEdit selects its whole text by itself when it is entered with Tab, so a locked field has to
// undo or prevent that as well as skip its own selecting.
TEST(DateBox, LockedPartsEnteredWithTabSelectNothing) {
    DateFixture f;
    f.box->setText(QStringLiteral("2003,03,07"));
    f.box->setLocked(true);
    for (QLineEdit* part : {f.dd, f.mm, f.yyyy}) {
        f.host.focus(part, Qt::TabFocusReason);
        EXPECT_FALSE(part->hasSelectedText()) << part->objectName().toStdString();
        f.host.focus(part, Qt::BacktabFocusReason);
        EXPECT_FALSE(part->hasSelectedText()) << part->objectName().toStdString();
    }
    f.box->setLocked(false);
    f.host.focus(f.mm, Qt::TabFocusReason);
    EXPECT_EQ(f.mm->selectedText(), QStringLiteral("03"));
}

TEST(DateBox, DestroyedWhileItsDayHasTheFocusItCorrectsNothing) {
    // The day part is the box's focus proxy, so the box's own QWidget destructor takes the focus
    // from it, after the date box itself is gone.
    QWidget window;
    // Built without DateFixture because the box has to be deleted while its window is still alive
    // and active.
    auto* box = new DateBox(&window);
    box->ReadProperties({});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int changes = 0;
    QObject::connect(box, &DateBox::Change, [&] { ++changes; });
    auto* day = box->findChild<QLineEdit*>(QStringLiteral("txtDD"));
    day->setFocus(Qt::MouseFocusReason);
    // A day of 0 would become 01 on an ordinary leave, so a correction during destruction would
    // have something to change.
    day->setText(QStringLiteral("0"));
    ASSERT_TRUE(day->hasFocus());
    // Setting the text may itself have raised Change, so counting restarts just before the delete.
    changes = 0;
    delete box;
    EXPECT_EQ(changes, 0);
}
