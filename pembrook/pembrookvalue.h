#pragma once
// Values as hosts pass them to and read them from the entry fields by member name: the empty value
// (an invalid QVariant), the null value, numbers, date-time values, texts and Booleans.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

namespace pembrook {

// A date and time as a count of days since 30 December 1899, the time of day as the fraction
// (0.5 is 12:00 on that base day). A time field's value plus a date field's value is a date and time.
struct DateTimeValue {
    double days = 0;
    friend bool operator==(const DateTimeValue& a, const DateTimeValue& b) { return a.days == b.days; }
};

QVariant nullValue();
bool isNullValue(const QVariant& v);
// True for the empty value and every value equal to it: an empty text, a number 0, false, the base day.
bool equalsEmptyValue(const QVariant& v);

QVariant dateTimeValue(double days);
QVariant dateTimeValue(const QDate& date, const QTime& time = QTime(0, 0));
bool isDateTimeValue(const QVariant& v);

// Days count <-> calendar date and time of day (to the nearest second). No time zone is involved.
double daysFromDateTime(const QDate& date, const QTime& time = QTime(0, 0));
QDateTime dateTimeFromDays(double days);
// Whether a days count lies within the years 100 to 9999.
bool daysInRange(double days);

// The number at the start of a text: blanks, tabs and line feeds are ignored; "&H"/"&O" introduce
// hexadecimal/octal digits; otherwise sign, digits, "." fraction, "E" or "D" exponent. 0 when none.
// Only "." separates a fraction, whatever the locale.
double ReadLeadingNumber(const QString& text);
// True when the whole text (blanks around it allowed) is one number in the form above.
bool readNumberText(const QString& text, double* value);
// Rounds to a whole number, a half going to the even neighbour.
double roundHalfEven(double x);
// The decimal text of a whole number: no leading zeros, "-" before a negative number, "0" for zero.
QString wholeNumberText(double whole);

// The text form of a value; false for the null value and values that have none.
bool valueText(const QVariant& v, QString* text);
// A value read as a Boolean (true/false, numbers, "True"/"False" or a number text); false when unreadable.
bool valueBool(const QVariant& v, bool* out);
// A value read as a date-time: date-time types, numbers (days), texts holding a date and/or time or a
// number. strict refuses the empty value and Booleans. False when it is no date-time within range.
bool valueDays(const QVariant& v, double* days, bool strict = false);
// A text read as a date and/or time, or as a number of days.
bool parseDateTimeText(const QString& text, double* days);

// The stored values of one placed control, in the order they were written. Names compare without case.
struct StoredValue {
    QString name;
    QVariant value;
};
using PropertyBag = QList<StoredValue>;
const QVariant* findStoredValue(const PropertyBag& bag, const QString& name);

// Registers the value type and its conversions (to double, QDateTime and QString) with Qt's type system.
void registerValueTypes();

} // namespace pembrook

Q_DECLARE_METATYPE(pembrook::DateTimeValue)
