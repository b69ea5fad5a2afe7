/*
 * Converts between loosely typed QVariant values, texts and dates for the entry fields. A date is
 * a count of days from 30 December 1899 with the time of day as its fraction, wrapped in
 * DateTimeValue so that it is not taken for a plain number. A text is first tried as a number by
 * scanNumber and only then cut into tokens and read as a date, with the current locale settling
 * the order of day and month. The public conversions that return false leave their output
 * untouched.
 */
#include "pembrook/pembrookvalue.h"

#include <QLocale>

#include <cfloat>
#include <cmath>
#include <mutex>

namespace pembrook {

namespace {

const QDate& baseDate() {
    static const QDate d(1899, 12, 30);
    return d;
}

// The days counts of 1 January 100 and of the last second of 31 December 9999.
constexpr double kMinDays = -657434.0;
// daysInRange adds 0.00001 to this, which moves the limit to about 2958466, so that times in the
// last second still count.
constexpr double kMaxDays = 2958465.99999;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// 0 to 15 for a hexadecimal digit, -1 otherwise.
int digitValue(QChar c) {
    if (isAsciiDigit(c)) return c.unicode() - u'0';
    const QChar l = c.toLower();
    if (l >= u'a' && l <= u'f') return l.unicode() - u'a' + 10;
    return -1;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Keeps infinities and NaN out of the results: an overflowing text such as "1e999" reads as
// DBL_MAX.
double finiteOrLimit(double v) {
    if (std::isnan(v)) return 0;
    if (std::isinf(v)) return v > 0 ? DBL_MAX : -DBL_MAX;
    return v;
}

// Reads a number at the start of s (already without blanks); *consumed gets the characters used,
// 0 when s does not begin with a number.
double scanNumber(const QString& s, int* consumed) {
    const int n = int(s.size());
    *consumed = 0;
    // "&HFF" reads as 255 and "&O17" as 15. The digits add up without a sign, so "&HFFFF" is
    // 65535. A prefix with no valid digit after it, as in "&O8", is no number and consumes
    // nothing.
    if (n >= 2 && s[0] == u'&') {
        const QChar kind = s[1].toUpper();
        if (kind == u'H' || kind == u'O') {
            const int base = kind == u'H' ? 16 : 8;
            double v = 0;
            int i = 2;
            for (; i < n; ++i) {
                const int d = digitValue(s[i]);
                if (d < 0 || d >= base) break;
                v = v * base + d;
            }
            if (i == 2) return 0;
            *consumed = i;
            return finiteOrLimit(v);
        }
    }
    int i = 0;
    QString num;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) num += s[i++];
    // Counts the digits on both sides of the point, so "5." and ".5" are numbers while "." or a
    // lone sign is not.
    int digits = 0;
    while (i < n && isAsciiDigit(s[i])) {
        num += s[i++];
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        num += u'.';
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            num += s[i++];
            ++digits;
        }
    }
    if (digits == 0) return 0;
    // D marks an exponent as E does and is rewritten as "e", so "1d3" is 1000. An exponent without
    // digits is not consumed: "12e" yields 12 with two characters used, which ReadLeadingNumber
    // accepts and readNumberText refuses.
    if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
        int j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < n && (s[j] == u'+' || s[j] == u'-')) exp += s[j++];
        int expDigits = 0;
        while (j < n && isAsciiDigit(s[j])) {
            exp += s[j++];
            ++expDigits;
        }
        if (expDigits > 0) {
            num += exp;
            i = j;
        }
    }
    *consumed = i;
    // QString::toDouble always reads the C locale form; an overflow gives an infinity.
    return finiteOrLimit(num.toDouble());
}

// Bool is left out on purpose of the callers' order of tests: they give it its own meaning, such
// as -1 for true in valueDays.
bool isNumericType(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isDateTimeType(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime ||
           v.metaType() == QMetaType::fromType<DateTimeValue>();
}

// The days count of a date-time typed value.
double daysOfDateTimeType(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return daysFromDateTime(dt.date(), dt.time());
    }
    case QMetaType::QDate:
        return daysFromDateTime(v.toDate());
    case QMetaType::QTime:
        // A time alone sits on the base day, so only the fraction remains: 18:00 is 0.75.
        return daysFromDateTime(baseDate(), v.toTime());
    default:
        return v.value<DateTimeValue>().days;
    }
}

// The base day and midnight are left out of the text: 45292.5 gives "2024-01-01 12:00:00", 45292
// only the date and 0.75 only "18:00:00". Day 0 itself shows as "00:00:00", and a count out of
// range as the bare number.
QString dateTimeText(double days) {
    const QDateTime dt = dateTimeFromDays(days);
    if (!dt.isValid()) return QString::number(days, 'g', QLocale::FloatingPointShortest);
    const bool hasDate = dt.date() != baseDate();
    const bool hasTime = dt.time() != QTime(0, 0);
    if (hasDate && hasTime) return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (hasDate) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.time().toString(QStringLiteral("HH:mm:ss"));
}

// Date and time texts -------------------------------------------------------------------------

struct Token {
    enum Kind { Number, Word, Colon, Separator } kind;
    // Number tokens keep their digits as typed, because the count of digits helps decide whether
    // one is a year.
    QString text;
    int value = 0;
};

// Spaces end a token but leave none, so "12 : 30" reads like "12:30". A character outside the
// known groups refuses the whole text.
bool tokenize(const QString& text, QList<Token>* out) {
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (isAsciiDigit(c)) {
            int j = i;
            while (j < n && isAsciiDigit(text[j]))
                ++j;
            const QString digits = text.mid(i, j - i);
            // Nine digits are sure to fit an int; a longer run could make toInt fail and return 0.
            if (digits.size() > 9) return false;
            out->append({Token::Number, digits, digits.toInt()});
            i = j;
        } else if (c.isLetter()) {
            int j = i;
            while (j < n && text[j].isLetter())
                ++j;
            out->append({Token::Word, text.mid(i, j - i).toLower(), 0});
            i = j;
        } else if (c == u':') {
            out->append({Token::Colon, QString(c), 0});
            ++i;
        } else if (c == u'/' || c == u'-' || c == u'.' || c == u',') {
            out->append({Token::Separator, QString(c), 0});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// 1 to 12 for a month name (English, or the current locale's long or short name), 0 otherwise.
int monthOfWord(const QString& word) {
    static const char* const english[] = {"january", "february", "march",     "april",   "may",      "june",
                                          "july",    "august",   "september", "october", "november", "december"};
    const QLocale locale;
    for (int m = 1; m <= 12; ++m) {
        const QString en = QString::fromLatin1(english[m - 1]);
        // Three letters are the least that tell the English months apart, since "ma" and "ju" each
        // fit two; "sep" and "sept" both match.
        if (word == en || (word.size() >= 3 && en.startsWith(word))) return m;
        // Words from tokenize are lower case and hold letters only, so the locale's names lose
        // their capitals and dots before the comparison.
        auto bare = [](QString s) {
            s = s.toLower();
            s.remove(u'.');
            return s;
        };
        if (word == bare(locale.monthName(m, QLocale::LongFormat)) ||
            word == bare(locale.monthName(m, QLocale::ShortFormat)) ||
            word == bare(locale.standaloneMonthName(m, QLocale::LongFormat)) ||
            word == bare(locale.standaloneMonthName(m, QLocale::ShortFormat)))
            return m;
    }
    return 0;
}

// 1 for AM, 2 for PM (English markers or the locale's), 0 otherwise.
int dayHalfOfWord(const QString& word) {
    const QLocale locale;
    if (word == u"am" || word == u"a" || word == locale.amText().toLower()) return 1;
    if (word == u"pm" || word == u"p" || word == locale.pmText().toLower()) return 2;
    return 0;
}

// Goes by the digits typed: "29" is 2029 and "30" is 1930, while three or more digits stand as
// they are, so "099" stays 99 and makeDate refuses it.
int fullYear(const Token& t) {
    if (t.text.size() <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

bool looksLikeYear(const Token& t) {
    return t.text.size() >= 3 || t.value > 31;
}

// The order of day and month in the current locale's short date form: true when the day comes first.
bool localeDayFirst(bool* yearFirst) {
    // "M/d/yy" puts the month first; "yyyy-MM-dd" also sets yearFirst. A format lacking day or
    // month counts as day first.
    const QString f = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype d = f.indexOf(u'd'), m = f.indexOf(u'M'), y = f.indexOf(u'y');
    *yearFirst = y >= 0 && (d < 0 || y < d) && (m < 0 || y < m);
    if (d < 0 || m < 0) return true;
    return d < m;
}

// The year limits match the range of the days count, and QDate catches days such as 31 April.
bool makeDate(int y, int m, int d, QDate* out) {
    if (m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) return false;
    const QDate date(y, m, d);
    if (!date.isValid()) return false;
    *out = date;
    return true;
}

bool parseDatePart(const QList<Token>& nums, int month, QDate* out) {
    const int thisYear = QDate::currentDate().year();
    if (month > 0) {
        // Beside a month name a single number is a year or a day: "March 2024" means 1 March 2024,
        // "5 March" that day of the current year.
        if (nums.size() == 1) {
            if (looksLikeYear(nums[0])) return makeDate(fullYear(nums[0]), month, 1, out);
            return makeDate(thisYear, month, nums[0].value, out);
        }
        if (nums.size() == 2) {
            if (looksLikeYear(nums[0]) && !looksLikeYear(nums[1]))
                return makeDate(fullYear(nums[0]), month, nums[1].value, out);
            // Unless only the first number looks like a year, the second one is the year: "March 5
            // 24" is 5 March 2024.
            return makeDate(fullYear(nums[1]), month, nums[0].value, out);
        }
        return false;
    }
    bool yearFirst = false;
    const bool dayFirst = localeDayFirst(&yearFirst);
    if (nums.size() == 2) {
        // A year with one other number means the first of that month, so "3/2024" is 1 March 2024.
        if (looksLikeYear(nums[0])) return makeDate(fullYear(nums[0]), nums[1].value, 1, out);
        if (looksLikeYear(nums[1])) return makeDate(fullYear(nums[1]), nums[0].value, 1, out);
        const Token& day = dayFirst ? nums[0] : nums[1];
        const Token& mon = dayFirst ? nums[1] : nums[0];
        // When the locale's order gives no date the other one is tried: "13/4" in a month-first
        // locale becomes 13 April.
        return makeDate(thisYear, mon.value, day.value, out) || makeDate(thisYear, day.value, mon.value, out);
    }
    if (nums.size() == 3) {
        // A year of three or four digits written first is always year, month, day.
        if (nums[0].text.size() >= 3 || (yearFirst && !looksLikeYear(nums[2])))
            return makeDate(fullYear(nums[0]), nums[1].value, nums[2].value, out);
        // "13/4/24" in a month-first locale fails as month 13 and is then read as 13 April 2024.
        const int y = fullYear(nums[2]);
        const Token& day = dayFirst ? nums[0] : nums[1];
        const Token& mon = dayFirst ? nums[1] : nums[0];
        return makeDate(y, mon.value, day.value, out) || makeDate(y, day.value, mon.value, out);
    }
    // A lone number without a month name is no date, as the 5 left over from "12:30 5".
    return false;
}

} // namespace

// Null is a variant holding nullptr, which keeps it apart from the empty value, an invalid
// QVariant.
QVariant nullValue() {
    return QVariant::fromValue(nullptr);
}

bool isNullValue(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// The empty value equals "", false, 0 and midnight of the base day alike, but not null.
bool equalsEmptyValue(const QVariant& v) {
    if (!v.isValid()) return true;
    if (v.metaType().id() == QMetaType::QString) return v.toString().isEmpty();
    if (v.metaType().id() == QMetaType::Bool) return !v.toBool();
    if (isNumericType(v)) return v.toDouble() == 0;
    if (isDateTimeType(v)) return daysOfDateTimeType(v) == 0;
    return false;
}

QVariant dateTimeValue(double days) {
    registerValueTypes();
    return QVariant::fromValue(DateTimeValue{days});
}

QVariant dateTimeValue(const QDate& date, const QTime& time) {
    return dateTimeValue(daysFromDateTime(date, time));
}

bool isDateTimeValue(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DateTimeValue>();
}

// An invalid time counts as midnight. Noon on 29 December 1899 is one day before the base, so its
// count is -1.5, not -0.5.
double daysFromDateTime(const QDate& date, const QTime& time) {
    const double whole = double(baseDate().daysTo(date));
    const double frac = time.isValid() ? QTime(0, 0).msecsTo(time) / 86400000.0 : 0.0;
    // Before the base day the fraction still counts forward within the day, away from zero.
    return whole >= 0 ? whole + frac : whole - frac;
}

QDateTime dateTimeFromDays(double days) {
    if (!std::isfinite(days) || !daysInRange(days)) return QDateTime();
    double whole = std::trunc(days);
    // The absolute value undoes the sign rule of daysFromDateTime: -1.5 gives day -1 and 43200
    // seconds, noon on 29 December 1899. Times are rounded to whole seconds.
    qint64 secs = qRound64(std::fabs(days - whole) * 86400.0);
    // A QTime cannot hold 86400 seconds and would wrap to midnight of the same day; 1.999999
    // therefore becomes midnight of day 2.
    if (secs >= 86400) {
        secs = 0;
        whole += days < 0 ? -1 : 1;
    }
    return QDateTime(baseDate().addDays(qint64(whole)), QTime(0, 0).addSecs(int(secs)));
}

bool daysInRange(double days) {
    return days >= kMinDays && days < kMaxDays + 0.00001;
}

// Blanks are dropped everywhere before reading, so "1 2 3abc" gives 123; a text with no leading
// number gives 0.
double ReadLeadingNumber(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c)) s += c;
    int consumed = 0;
    return scanNumber(s, &consumed);
}

// Stricter than ReadLeadingNumber: only outer white space is allowed and the number must use up
// the rest, so "1 2" and "12a" are refused.
bool readNumberText(const QString& text, double* value) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return false;
    int consumed = 0;
    const double v = scanNumber(s, &consumed);
    if (consumed != s.size()) return false;
    *value = v;
    return true;
}

double roundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    double r = std::floor(x);
    const double rest = x - r;
    // A half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    // The comparison also catches -0.0 and returns a plain zero.
    return r == 0 ? 0.0 : r;
}

QString wholeNumberText(double whole) {
    if (whole == 0 || !std::isfinite(whole)) return QStringLiteral("0");
    return QString::number(whole, 'f', 0);
}

// False means null or a type with no text form; the empty value succeeds with an empty text.
bool valueText(const QVariant& v, QString* text) {
    if (!v.isValid()) {
        *text = QString();
        return true;
    }
    if (isNullValue(v)) return false;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        *text = v.toString();
        return true;
    case QMetaType::QChar:
        *text = QString(v.toChar());
        return true;
    case QMetaType::Bool:
        *text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    // Unsigned types go through toULongLong, since their upper half does not fit a signed 64-bit
    // number.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        *text = QString::number(v.toULongLong());
        return true;
    default:
        break;
    }
    if (isNumericType(v)) {
        *text = QString::number(v.toLongLong());
        return true;
    }
    if (isDateTimeType(v)) {
        *text = dateTimeText(daysOfDateTimeType(v));
        return true;
    }
    return false;
}

// The empty value is false, but an empty text is refused, as is null. Number texts count by being
// nonzero, so "-1" is true and "0" is false, while "yes" is refused.
bool valueBool(const QVariant& v, bool* out) {
    if (!v.isValid()) {
        *out = false;
        return true;
    }
    if (v.metaType().id() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    if (isNumericType(v)) {
        *out = v.toDouble() != 0;
        return true;
    }
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0) {
            *out = true;
            return true;
        }
        if (s.compare(u"false", Qt::CaseInsensitive) == 0) {
            *out = false;
            return true;
        }
        double d = 0;
        if (readNumberText(s, &d)) {
            *out = d != 0;
            return true;
        }
    }
    return false;
}

// With strict set, the empty value and truth values are refused; otherwise they count as numbers,
// empty and false as 0 and true as -1.
bool valueDays(const QVariant& v, double* days, bool strict) {
    double d = 0;
    if (!v.isValid()) {
        if (strict) return false;
        d = 0;
    } else if (isNullValue(v)) {
        return false;
    } else if (v.metaType().id() == QMetaType::Bool) {
        if (strict) return false;
        d = v.toBool() ? -1 : 0;
    } else if (isNumericType(v)) {
        d = v.toDouble();
    } else if (isDateTimeType(v)) {
        d = daysOfDateTimeType(v);
    } else if (v.metaType().id() == QMetaType::QString) {
        if (!parseDateTimeText(v.toString(), &d)) return false;
    } else {
        return false;
    }
    // Checked for every source at once, because numbers and number texts arrive here without any
    // range test.
    if (!std::isfinite(d) || !daysInRange(d)) return false;
    *days = d;
    return true;
}

bool parseDateTimeText(const QString& text, double* days) {
    double number = 0;
    // Numbers come first, so "12.5" is twelve and a half days and not a day and month. "1.2.2024"
    // is not used up by one number and goes on to the tokens.
    if (readNumberText(text, &number)) {
        *days = number;
        return true;
    }
    QList<Token> tokens;
    if (!tokenize(text, &tokens) || tokens.isEmpty()) return false;

    // The time of day: h:mm[:ss] with an optional AM/PM marker, or an hour with a marker.
    bool hasTime = false;
    int hour = 0, minute = 0, second = 0, half = 0;
    // Looks for the first number that opens a time and takes its tokens out, leaving the date. In
    // "5 March 2024 3:15 pm" the 3 matches, four tokens go, and 5, March and 2024 remain.
    for (int i = 0; i < tokens.size() && !hasTime; ++i) {
        if (tokens[i].kind != Token::Number) continue;
        int end = i;
        if (i + 2 < tokens.size() && tokens[i + 1].kind == Token::Colon && tokens[i + 2].kind == Token::Number) {
            hour = tokens[i].value;
            minute = tokens[i + 2].value;
            end = i + 3;
            if (end + 1 < tokens.size() && tokens[end].kind == Token::Colon && tokens[end + 1].kind == Token::Number) {
                second = tokens[end + 1].value;
                end += 2;
            }
        } else if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Word && dayHalfOfWord(tokens[i + 1].text)) {
            hour = tokens[i].value;
            // Stops before the marker, which the test after the branches reads and skips for both
            // forms of time.
            end = i + 1;
        } else {
            continue;
        }
        if (end < tokens.size() && tokens[end].kind == Token::Word && (half = dayHalfOfWord(tokens[end].text))) ++end;
        tokens.remove(i, end - i);
        hasTime = true;
    }
    if (hasTime) {
        // On the twelve-hour clock 12 AM is hour 0 and 12 PM stays 12; 3 PM becomes 15, and 13
        // with a marker is refused.
        if (half) {
            if (hour > 12) return false;
            if (half == 1 && hour == 12)
                hour = 0;
            else if (half == 2 && hour < 12)
                hour += 12;
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
    }

    // What is left is the date: numbers and at most one month name, in any separators.
    QList<Token> nums;
    int month = 0;
    for (const Token& t : tokens) {
        if (t.kind == Token::Number) {
            nums.append(t);
        } else if (t.kind == Token::Word) {
            const int m = monthOfWord(t.text);
            // An unknown word or a second month name refuses the whole text.
            if (!m || month) return false;
            month = m;
        } else if (t.kind == Token::Colon) {
            return false;
        }
    }
    // A time without a date stays on the base day, so "18:00" gives 0.75. A text of separators
    // alone has neither and is refused.
    QDate date = baseDate();
    if (!nums.isEmpty() || month) {
        if (!parseDatePart(nums, month, &date)) return false;
    } else if (!hasTime) {
        return false;
    }
    *days = daysFromDateTime(date, QTime(hour, minute, second));
    return true;
}

// The first entry with the name wins, whatever its case. The pointer leads into the bag, so it
// must not be used after the bag is changed or gone.
const QVariant* findStoredValue(const PropertyBag& bag, const QString& name) {
    for (const StoredValue& s : bag)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s.value;
    return nullptr;
}

// Runs its work once however often it is called, as each FieldFrame and dateTimeValue call does.
// The converters let QVariant turn a DateTimeValue into a double, QDateTime or QString by itself.
void registerValueTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<DateTimeValue>();
        QMetaType::registerConverter<DateTimeValue, double>([](const DateTimeValue& v) { return v.days; });
        QMetaType::registerConverter<DateTimeValue, QDateTime>(
            [](const DateTimeValue& v) { return dateTimeFromDays(v.days); });
        QMetaType::registerConverter<DateTimeValue, QString>(
            [](const DateTimeValue& v) { return dateTimeText(v.days); });
    });
}

} // namespace pembrook
