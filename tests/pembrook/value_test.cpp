/*
 * Checks the value conversions behind the fields without any window: numbers read from the start
 * of a text, rounding and printing of whole numbers, date-times as day counts, and the difference
 * between empty and null. Most tests walk a table of inputs and expected results. The number tests
 * demand the same result whatever the locale, and the date text tests run once in each of several
 * locales, where just the order of day and month may differ.
 */
#include "pembrook/pembrookvalue.h"
#include "tests/pembrook/fieldhost.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace pembrook;

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfAText) {
    struct Case {
        const char* text;
        double value;
    };
    // Blanks, tabs and line breaks are skipped even between digits, so "\t-4\n5" is -45. Reading
    // stops at the first character that cannot continue the number, and an exponent without digits
    // is dropped: "1e+" is 1. D works as an exponent letter like E. "&O17" is 1 * 8 + 7 = 15,
    // while "&o8" has no octal digit and gives 0. Numbers too large for a double stop at DBL_MAX
    // instead of becoming infinite.
    const std::vector<Case> cases = {
        {"12", 12},         {"12abc", 12},        {"  1 2 3", 123}, {"\t-4\n5", -45}, {"+7", 7},
        {"2.5", 2.5},       {".5", 0.5},          {"1,5", 1},       {"1e3", 1000},    {"2D2", 200},
        {"1e", 1},          {"1e+", 1},           {"3E-1x", 0.3},   {"&H1F", 31},     {"&hff", 255},
        {"&O17", 15},       {"&o8", 0},           {"&Hxyz", 0},     {"abc", 0},       {"", 0},
        {"-", 0},           {"--1", 0},           {"12:00", 12},    {"007", 7},       {"1.2.3", 1.2},
        {"1e999", DBL_MAX}, {"-1e999", -DBL_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(LeadingNumber, IgnoresTheLocaleDecimalSeparator) {
    // German and French write a decimal comma and group thousands. Reading must still stop at the
    // comma, and printing must add neither.
    for (const char* name : {"C", "de_DE", "fr_FR"}) {
        pembrooktest::useLocale(name);
        EXPECT_EQ(ReadLeadingNumber(QStringLiteral("2,5")), 2) << name;
        EXPECT_EQ(ReadLeadingNumber(QStringLiteral("2.5")), 2.5) << name;
        EXPECT_EQ(wholeNumberText(1234567), QStringLiteral("1234567")) << name;
        QString t;
        ASSERT_TRUE(valueText(2.5, &t));
        EXPECT_EQ(t, QStringLiteral("2.5")) << name;
    }
}

TEST(WholeNumbers, RoundHalfToEvenAndPrintPlainDigits) {
    // 1e20 is beyond the range of 64-bit integers, so the rounding cannot go through one.
    const std::vector<std::pair<double, double>> rounding = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                                                             {1.5, 2}, {2.4, 2}, {2.6, 3},   {-0.4, 0},  {1e20, 1e20}};
    for (auto [in, out] : rounding)
        EXPECT_EQ(roundHalfEven(in), out) << in;
    EXPECT_EQ(wholeNumberText(0), QStringLiteral("0"));
    // Rounding -0.4 may give a negative zero, which equals 0 in a comparison but must not print as
    // "-0".
    EXPECT_EQ(wholeNumberText(roundHalfEven(-0.4)), QStringLiteral("0"));
    EXPECT_EQ(wholeNumberText(-3), QStringLiteral("-3"));
    EXPECT_EQ(wholeNumberText(1e20), QStringLiteral("100000000000000000000"));
    // The long text of the largest number reads back as the same number, so a field settles.
    EXPECT_EQ(ReadLeadingNumber(wholeNumberText(DBL_MAX)), DBL_MAX);
}

// Day 0 is 30 December 1899, the whole part counts days and the fraction is the time of day. The
// fraction counts forward even for negative numbers: -1.25 is one day back at 06:00, not 18:00 two
// days back.
TEST(DateTimeValues, CountDaysFromTheBaseDay) {
    EXPECT_EQ(dateTimeFromDays(0.5), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
    EXPECT_EQ(dateTimeFromDays(0.75).time(), QTime(18, 0));
    EXPECT_EQ(dateTimeFromDays(37681), QDateTime(QDate(2003, 3, 1), QTime(0, 0)));
    // Before the base day the fraction still counts the time of day.
    EXPECT_EQ(dateTimeFromDays(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(daysFromDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25);
    EXPECT_EQ(daysFromDateTime(QDate(2003, 3, 1), QTime(12, 0)), 37681.5);
    // Almost a whole day rounds to the next midnight, not to 24:00.
    EXPECT_EQ(dateTimeFromDays(0.9999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // A day count outside the supported range gives an invalid QDateTime, which callers can test
    // for.
    EXPECT_FALSE(dateTimeFromDays(1e9).isValid());
    // A time plus a date is that date at that time, through the value conversions hosts use.
    const QVariant sum = dateTimeValue(QDate(2003, 3, 1)).toDouble() + dateTimeValue(0.5).toDouble();
    // 37681 for the date plus 0.5 for noon makes 37681.5.
    EXPECT_EQ(dateTimeFromDays(sum.toDouble()), QDateTime(QDate(2003, 3, 1), QTime(12, 0)));
    EXPECT_EQ(dateTimeValue(0.5).toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
}

// Empty equals zero, false, an empty string and the date-time at day 0, but not the text "0". Null
// is a separate value that does not even equal empty.
TEST(DateTimeValues, EmptyAndNullAreDistinct) {
    EXPECT_TRUE(isNullValue(nullValue()));
    EXPECT_FALSE(isNullValue(QVariant()));
    for (const QVariant& v :
         {QVariant(), QVariant(QString()), QVariant(0), QVariant(0.0), QVariant(false), dateTimeValue(0)})
        EXPECT_TRUE(equalsEmptyValue(v)) << v.typeName();
    for (const QVariant& v : {QVariant(QStringLiteral("0")), QVariant(1), QVariant(true), nullValue()})
        EXPECT_FALSE(equalsEmptyValue(v)) << v.typeName();
}

// Gives the date tests a suite of their own to attach the locale names to; the inherited SetUp
// switches the locale before each run.
class DateTextLocales : public pembrooktest::LocaleTest {};

TEST_P(DateTextLocales, ReadsDatesAndTimesTheSameWayInEveryLocale) {
    struct Case {
        const char* text;
        QDateTime expected; // invalid: not a date-time
    };
    const QDate base(1899, 12, 30);
    // A time alone falls on the base day, and a plain number is taken as a day count, so "0.75" is
    // 18:00. 12 AM is hour 0 and 12 PM hour 12, while 13:00 PM is refused. Unlike a leading
    // number, the whole text must fit: "12:00 and more" is no time.
    const std::vector<Case> cases = {
        {"14:35", {base, QTime(14, 35)}},
        {"14:35:50", {base, QTime(14, 35, 50)}},
        {"2:35 PM", {base, QTime(14, 35)}},
        {"2:35 pm", {base, QTime(14, 35)}},
        {"12:10 AM", {base, QTime(0, 10)}},
        {"12:10 PM", {base, QTime(12, 10)}},
        {"7 PM", {base, QTime(19, 0)}},
        {"2005,04,03", {QDate(2005, 4, 3), QTime(0, 0)}},
        {"2003-03-31 14:35", {QDate(2003, 3, 31), QTime(14, 35)}},
        {"2003/12/01", {QDate(2003, 12, 1), QTime(0, 0)}},
        {"31/12/2003", {QDate(2003, 12, 31), QTime(0, 0)}}, // only one reading is a date
        {"12/31/2003", {QDate(2003, 12, 31), QTime(0, 0)}},
        {"3 March 2003", {QDate(2003, 3, 3), QTime(0, 0)}},
        {"March 3, 2003 10:00", {QDate(2003, 3, 3), QTime(10, 0)}},
        {"0.75", {base, QTime(18, 0)}},
        {"1", {QDate(1899, 12, 31), QTime(0, 0)}},
        {"25:00", {}},
        {"10:60", {}},
        {"13:00 PM", {}},
        {"30/02/2003", {}},
        {"nonsense", {}},
        {"", {}},
        {"12:00 and more", {}},
    };
    for (const Case& c : cases) {
        double days = 0;
        const bool ok = parseDateTimeText(QString::fromLatin1(c.text), &days);
        EXPECT_EQ(ok, c.expected.isValid()) << c.text;
        // The day count means something only after a successful read, so a refused text is checked
        // by the return value alone.
        if (ok && c.expected.isValid()) {
            EXPECT_EQ(dateTimeFromDays(days), c.expected) << c.text;
        }
    }
}

TEST_P(DateTextLocales, AmbiguousDayAndMonthFollowTheLocale) {
    double days = 0;
    ASSERT_TRUE(parseDateTimeText(QStringLiteral("03/04/2005"), &days));
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // Whichever letter comes first in the short date format decides. With dd/MM/yyyy, 03/04/2005
    // is 3 April; with M/d/yy it is 4 March.
    const bool dayFirst = f.indexOf(u'd') < f.indexOf(u'M');
    EXPECT_EQ(dateTimeFromDays(days).date(), dayFirst ? QDate(2005, 4, 3) : QDate(2005, 3, 4)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTextLocales, ::testing::Values("C", "de_DE", "en_US", "en_GB"));
