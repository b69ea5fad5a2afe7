/*
 * Shows a time of day in a read-only text box between two scroll bars that serve as step buttons.
 * The text is the stored value: Text() and step() parse it, while setText(), SetTime() and step()
 * write it back as "HH:mm". The text box's change signal is passed on as Change. A bar rests at 1,
 * a move away from there is one step, and step() then puts it back.
 */
#include "pembrook/clockbox.h"

#include "pembrook/fieldedit.h"

#include <QScrollBar>

namespace pembrook {

namespace {
constexpr double kBarWidth = 255;
const QString kNoon = QStringLiteral("12:00");

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Seconds are cut off, not rounded: 12:34:59 shows as "12:34".
QString timeText(double days) {
    const QTime t = dateTimeFromDays(days).time();
    return twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}
} // namespace

ClockBox::ClockBox(QWidget* parent) : FieldFrame(parent, 1245, 300) {
    VScroll1 = makeStepBar(this, QStringLiteral("VScroll1"));
    txtTime = new FieldEdit(this);
    txtTime->setObjectName(QStringLiteral("txtTime"));
    txtTime->setText(kNoon);
    txtTime->setAlignment(Qt::AlignCenter);
    txtTime->setReadOnly(true);
    txtTime->setAcceptDrops(false);
    VScroll2 = makeStepBar(this, QStringLiteral("VScroll2"));
    placeTwips(VScroll1, 0, 0, 255, 285);
    placeTwips(txtTime, 255, 0, 735, 285);
    placeTwips(VScroll2, 975, 0, 255, 285);
    setFocusProxy(txtTime);
    setTabOrder(txtTime, VScroll1);
    setTabOrder(VScroll1, VScroll2);
    resize(sizeHint());

    // Connected after the initial "12:00" is in place, so building the control raises no Change.
    connect(txtTime, &FieldEdit::changed, this, &ClockBox::Change);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) { step(VScroll1, true, v); });
    connect(VScroll2, &QScrollBar::valueChanged, this, [this](int v) { step(VScroll2, false, v); });
}

QVariant ClockBox::Text() const {
    const QString t = txtTime->text();
    if (t.isEmpty()) return nullValue();
    const qsizetype colon = t.indexOf(u':');
    // Without a colon the position is -1, and left(-1) returns the whole text, so everything is
    // read as hours and the minutes come from an empty string. "06:30" gives (6 * 60 + 30) / 1440,
    // about 0.2708 days.
    const double h = roundHalfEven(ReadLeadingNumber(t.left(colon)));
    const double m = roundHalfEven(ReadLeadingNumber(colon < 0 ? QString() : t.mid(colon + 1)));
    return dateTimeValue((h * 60 + m) / 1440.0);
}

void ClockBox::setText(const QVariant& value) {
    if (isNullValue(value)) {
        txtTime->putText(QString());
        return;
    }
    double days = 0;
    txtTime->putText(valueDays(value, &days) ? timeText(days) : kNoon);
}

// Differs from Text() on an empty field: it returns an invalid QVariant and clears ok, where
// Text() returns the null value.
QVariant ClockBox::GetTime(bool* ok) const {
    const bool shown = !txtTime->text().isEmpty();
    if (ok) *ok = shown;
    return shown ? Text() : QVariant();
}

// Unlike setText(), a value that cannot be read leaves the shown time as it was.
bool ClockBox::SetTime(const QVariant& NewTime) {
    double days = 0;
    if (!valueDays(NewTime, &days, true)) return false;
    txtTime->putText(timeText(days));
    return true;
}

bool ClockBox::Enabled() const {
    // Asks relative to this control, so a disabled parent window does not make it false.
    return txtTime->isEnabledTo(this);
}

void ClockBox::setEnabled(bool enabled) {
    txtTime->setEnabled(enabled);
    VScroll1->setEnabled(enabled);
    VScroll2->setEnabled(enabled);
}

// Value 0 steps up and any other value but 1 steps down. Hours and minutes wrap separately without
// a carry: a minute step up from "09:59" gives "09:00", and an hour step down from "00:15" gives
// "23:15". An empty field starts from "12:00".
void ClockBox::step(QScrollBar* bar, bool hours, int value) {
    // The re-centring below arrives here with value 1 and steps nothing.
    if (value == 1) return;
    if (!locked_) {
        if (txtTime->text().isEmpty()) txtTime->putText(kNoon);
        const QString t = txtTime->text();
        const qsizetype colon = t.indexOf(u':');
        int h = int(roundHalfEven(ReadLeadingNumber(t.left(colon))));
        int m = int(roundHalfEven(ReadLeadingNumber(colon < 0 ? QString() : t.mid(colon + 1))));
        int& part = hours ? h : m;
        const int top = hours ? 23 : 59;
        part += value == 0 ? 1 : -1;
        if (part > top)
            part = 0;
        else if (part < 0)
            part = top;
        txtTime->putText(twoDigits(h) + u':' + twoDigits(m));
    }
    // Done even while locked. If the bar stayed where it is, another step in the same direction
    // would not change its value and no signal would come.
    bar->setValue(1);
}

void ClockBox::ReadProperties(const PropertyBag& bag) {
    readStoredState(*this, bag, QVariant(kNoon));
}

PropertyBag ClockBox::WriteProperties() const {
    return storedState(*this);
}

void ClockBox::layoutChildren() {
    const int bar = twipsToPixelsX(this, kBarWidth);
    // The text box takes what the bars leave. In a control narrower than two bars it shrinks to
    // nothing and is never negative.
    const int timeWidth = qMax(0, width() - 2 * bar);
    VScroll1->setGeometry(0, 0, bar, height());
    txtTime->setGeometry(bar, 0, timeWidth, height());
    VScroll2->setGeometry(bar + timeWidth, 0, bar, height());
}

} // namespace pembrook
