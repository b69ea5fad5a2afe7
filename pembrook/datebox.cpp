/*
 * Edits a date in three text boxes for day, month and year, with fixed "/" boxes between them. The
 * texts are the stored value: Text() builds a date from them and setText() writes one back. Typing
 * moves the focus forward, Backspace at the start of a part moves it back, and leaving a part
 * brings its number into range. Leaving the year sends the whole date through Text() and
 * setText(), so that is where impossible days are resolved.
 */
#include "pembrook/datebox.h"

#include "pembrook/fieldedit.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace pembrook {

namespace {

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The length limit matters to partChanged: day and month hold two characters at most, so a caret
// at 2 means the part is full.
FieldEdit* makePart(QWidget* parent, const QString& name, int maxLength) {
    auto* box = new FieldEdit(parent);
    box->setObjectName(name);
    box->setFrame(false);
    box->setMaxLength(maxLength);
    return box;
}

FieldEdit* makeSeparator(QWidget* parent, const QString& name) {
    auto* box = new FieldEdit(parent);
    box->setObjectName(name);
    box->setFrame(false);
    box->setText(QStringLiteral("/"));
    makeFixedBox(box);
    return box;
}

// Year, month and day as numbers; a month beyond 12 or below 1 carries into other years and a day
// beyond the month's length (or below 1) into other months. Two-digit years are 1930 to 2029.
bool buildDate(double year, double month, double day, QDate* out) {
    // The limits come before the conversions to integers below, which could overflow on huge
    // input.
    if (year < 0 || year > 9999 || std::fabs(month) > 120000 || std::fabs(day) > 3700000) return false;
    int y = int(year);
    // 29 becomes 2029 and 30 becomes 1930; 100 and above are taken as they are.
    if (y < 100) y += y < 30 ? 2000 : 1900;
    // Counts months from January of year 0, starting at 0, so a carry needs no special case. Month
    // 14 of 2023 is 2023 * 12 + 13 = 24289, which is year 2024 with remainder 1, February.
    const qint64 months = qint64(y) * 12 + qint64(month) - 1;
    // Integer division cuts towards zero, so negative counts are shifted first to round down: -1
    // gives year -1 and month 12, not year 0.
    const qint64 fullYears = months >= 0 ? months / 12 : (months - 11) / 12;
    const int monthOfYear = int(months - fullYears * 12) + 1;
    if (fullYears < 100 || fullYears > 9999) return false;
    // Starts at the first of the month and adds days, so 31 February 2023 becomes 3 March 2023,
    // and day 0 is the last day of the month before.
    const QDate date = QDate(int(fullYears), monthOfYear, 1).addDays(qint64(day) - 1);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999) return false;
    *out = date;
    return true;
}

} // namespace

DateBox::DateBox(QWidget* parent) : FieldFrame(parent, 1350, 300) {
    txtBor = makeFrameBox(this);
    txtDD = makePart(this, QStringLiteral("txtDD"), 2);
    txt1 = makeSeparator(this, QStringLiteral("txt1"));
    txtMM = makePart(this, QStringLiteral("txtMM"), 2);
    txt2 = makeSeparator(this, QStringLiteral("txt2"));
    txtYYYY = makePart(this, QStringLiteral("txtYYYY"), 4);

    placeTwips(txtBor, 0, 0, 1335, 285);
    placeTwips(txtDD, 60, 30, 240, 225);
    placeTwips(txt1, 315, 30, 120, 225);
    placeTwips(txtMM, 450, 30, 225, 225);
    placeTwips(txt2, 690, 30, 135, 225);
    placeTwips(txtYYYY, 840, 30, 450, 225);
    setFocusProxy(txtDD);
    setTabOrder(txtDD, txt1);
    setTabOrder(txt1, txtMM);
    setTabOrder(txtMM, txt2);
    setTabOrder(txt2, txtYYYY);
    resize(sizeHint());

    connect(txtDD, &FieldEdit::changed, this, [this] { partChanged(txtDD, txtMM); });
    connect(txtMM, &FieldEdit::changed, this, [this] { partChanged(txtMM, txtYYYY); });
    connect(txtYYYY, &FieldEdit::changed, this, [this] { partChanged(txtYYYY, nullptr); });
    connect(txtDD, &FieldEdit::characterKey, this, [this](int& code) { partKey(txtDD, nullptr, code); });
    connect(txtMM, &FieldEdit::characterKey, this, [this](int& code) { partKey(txtMM, txtDD, code); });
    connect(txtYYYY, &FieldEdit::characterKey, this, [this](int& code) { partKey(txtYYYY, txtMM, code); });
    for (FieldEdit* part : {txtDD, txtMM, txtYYYY}) {
        connect(part, &FieldEdit::entered, this, [this, part] { partEntered(part); });
        connect(part, &FieldEdit::left, this, [this, part] { partLeft(part); });
    }
    // The separators take no input: when one gets the focus, it passes it on to the part on its
    // right.
    connect(txt1, &FieldEdit::entered, this, [this] { txtMM->setFocus(Qt::TabFocusReason); });
    connect(txt2, &FieldEdit::entered, this, [this] { txtYYYY->setFocus(Qt::TabFocusReason); });
}

DateBox::~DateBox() {
    // The parts outlive this destructor (QWidget deletes them later) and a part holding the focus
    // reports leaving from there: by then there is no date box left to correct it.
    for (FieldEdit* box : {txtBor, txtDD, txt1, txtMM, txt2, txtYYYY})
        box->disconnect(this);
}

// Looks at the first separator, while Locked() looks at the day box. setLocked() sets both alike,
// so the separators have to stay in its list.
bool DateBox::rulesLocked() const {
    return txt1->isReadOnly();
}

// Gives an empty QVariant when a part is blank or not a number, or when the parts make no date in
// the supported range. The order year, month, day matches buildDate's parameters.
QVariant DateBox::Text() const {
    double parts[3] = {0, 0, 0};
    const FieldEdit* boxes[3] = {txtYYYY, txtMM, txtDD};
    for (int i = 0; i < 3; ++i) {
        if (boxes[i]->text().isEmpty() || !readNumberText(boxes[i]->text(), &parts[i])) return QVariant();
        parts[i] = roundHalfEven(parts[i]);
    }
    QDate date;
    if (!buildDate(parts[0], parts[1], parts[2], &date)) return QVariant();
    return dateTimeValue(date);
}

// A null or empty value clears all three parts. A value that cannot be read as a date leaves the
// old text standing and turns it red; the next readable value takes the red away.
void DateBox::setText(const QVariant& value) {
    if (isNullValue(value) || equalsEmptyValue(value)) {
        txtDD->putText(QString());
        txtMM->putText(QString());
        txtYYYY->putText(QString());
        return;
    }
    double days = 0;
    if (!valueDays(value, &days)) {
        setWarning(true);
        return;
    }
    const QDate date = dateTimeFromDays(days).date();
    txtDD->putText(twoDigits(date.day()));
    txtMM->putText(twoDigits(date.month()));
    // The year is not padded, so year 800 shows as "800".
    txtYYYY->putText(QString::number(date.year()));
    setWarning(false);
}

bool DateBox::Enabled() const {
    // The day box stands for all parts, as setEnabled() treats them alike. A disabled parent
    // window does not count.
    return txtDD->isEnabledTo(this);
}

void DateBox::setEnabled(bool enabled) {
    for (FieldEdit* box : {txt1, txt2, txtDD, txtMM, txtYYYY})
        box->setEnabled(enabled);
}

bool DateBox::Locked() const {
    return txtDD->isReadOnly();
}

void DateBox::setLocked(bool locked) {
    for (FieldEdit* box : {txtBor, txt1, txt2, txtDD, txtMM, txtYYYY})
        box->setReadOnly(locked);
}

// The year passes no next part, so the focus stays there. For the others the caret decides: after
// "1" it is at 1 and nothing moves, after "12" it is at 2 and the next part gets the focus.
void DateBox::partChanged(FieldEdit* part, FieldEdit* next) {
    emit Change();
    // Two characters typed: on to the next part.
    if (next && part->caret() == 2) next->setFocus(Qt::OtherFocusReason);
}

void DateBox::partKey(FieldEdit* part, FieldEdit* previous, int& code) {
    emit KeyPress(code);
    // Code 8 is Backspace. With a selection or with text before the caret it deletes as usual; at
    // the very start it is replaced by 0 and the caret goes to the end of the previous part, so a
    // further Backspace deletes there.
    if (code == 8 && previous && part->caret() == 0 && !part->hasSelectedText()) {
        code = 0;
        previous->setFocus(Qt::OtherFocusReason);
        previous->setCaret(int(previous->text().size()));
    }
}

void DateBox::partEntered(FieldEdit* part) {
    // The line edit selects everything itself when entered with Tab; while locked nothing is.
    if (!rulesLocked())
        part->selectAll();
    else
        part->deselect();
}

// Limits the number before rounding it, so "45" as a day becomes "31", "0" becomes "01" and "7"
// becomes "07". The day is not compared with the month here. An empty part is left alone, so
// leaving an empty year rebuilds nothing.
void DateBox::partLeft(FieldEdit* part) {
    if (rulesLocked() || part->text().isEmpty()) return;
    const double n = ReadLeadingNumber(part->text());
    if (part == txtDD) {
        part->putText(twoDigits(int(roundHalfEven(qBound(1.0, n, 31.0)))));
    } else if (part == txtMM) {
        part->putText(twoDigits(int(roundHalfEven(qBound(1.0, n, 12.0)))));
    } else {
        // A short year passes the limits unchanged and is completed by the rebuild: "24" stays
        // "24" here, Text() reads it as 2024, and setText() shows "2024".
        part->putText(wholeNumberText(roundHalfEven(qBound(1.0, n, 2099.0))));
        // Rebuild from the date the parts make: an impossible day moves into the next month,
        // and a blank day or month empties the field.
        setText(Text());
        // Raised on leaving the year even when the rebuilt date equals the one shown before.
        emit Change();
    }
}

// Starts from the box's own palette and replaces just the text colours. Without the warning, the
// application's colours for that box return; disabled boxes keep their normal colour in both
// cases.
void DateBox::setWarning(bool red) {
    for (FieldEdit* box : {txtDD, txt1, txtMM, txt2, txtYYYY}) {
        QPalette pal = box->palette();
        const QPalette normal = QApplication::palette(box);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(g, QPalette::Text,
                         red && g != QPalette::Disabled ? QColor(255, 0, 0) : normal.color(g, QPalette::Text));
        box->setPalette(pal);
    }
}

void DateBox::ReadProperties(const PropertyBag& bag) {
    readStoredState(*this, bag, QVariant());
    layoutChildren();
}

PropertyBag DateBox::WriteProperties() const {
    return storedState(*this);
}

void DateBox::layoutChildren() {
    fitPartsToFrame(txtBor, {txtDD, txt1, txtMM, txt2, txtYYYY});
}

} // namespace pembrook
