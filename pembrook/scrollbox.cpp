/*
 * Combines a text box and a step bar into one whole-number control. Typed text, values set by the
 * host and bar steps are all rounded by shownNumber before they are written back, and the box's
 * text is the only store of the number. The bar just signals a direction: it rests at 1 and
 * returns there after each step.
 */
#include "pembrook/scrollbox.h"

#include "pembrook/fieldedit.h"

#include <QScrollBar>

namespace pembrook {

namespace {
constexpr double kBarWidth = 220;

// "2.5" gives 2 and "3.5" gives 4; a text with no leading number gives 0.
double shownNumber(const QString& text) {
    return roundHalfEven(ReadLeadingNumber(text));
}
} // namespace

ScrollBox::ScrollBox(QWidget* parent) : FieldFrame(parent, 780, 300) {
    txtNo = new FieldEdit(this);
    txtNo->setObjectName(QStringLiteral("txtNo"));
    txtNo->setText(QStringLiteral("0"));
    VScroll = makeStepBar(this, QStringLiteral("VScroll"));
    placeTwips(txtNo, 0, 0, 555, 285);
    placeTwips(VScroll, 550, 0, 220, 285);
    setFocusProxy(txtNo);
    setTabOrder(txtNo, VScroll);
    resize(sizeHint());

    connect(txtNo, &FieldEdit::changed, this, &ScrollBox::normalise);
    connect(txtNo, &FieldEdit::characterKey, this, [this](int& code) {
        // Listeners may change the code by reference, and the filter judges what they leave.
        // Besides digits it passes Ctrl+C, Backspace, Ctrl+V and Ctrl+X.
        emit KeyPress(code);
        const bool digit = code >= '0' && code <= '9';
        if (!digit && code != 3 && code != 8 && code != 22 && code != 24) code = 0;
    });
    connect(VScroll, &QScrollBar::valueChanged, this, &ScrollBox::barChanged);
}

QVariant ScrollBox::Text() const {
    return shownNumber(txtNo->text());
}

bool ScrollBox::setText(const QVariant& value) {
    if (isNullValue(value)) return false;
    QString text;
    if (!valueText(value, &text)) text.clear();
    txtNo->putText(wholeNumberText(shownNumber(text)));
    return true;
}

bool ScrollBox::Enabled() const {
    // Looks no higher than this control, so a disabled host window does not make it false.
    return txtNo->isEnabledTo(this);
}

void ScrollBox::setEnabled(bool enabled) {
    txtNo->setEnabled(enabled);
    VScroll->setEnabled(enabled);
}

bool ScrollBox::Locked() const {
    return txtNo->isReadOnly();
}

void ScrollBox::setLocked(bool locked) {
    txtNo->setReadOnly(locked);
}

void ScrollBox::normalise() {
    const int caret = txtNo->caret();
    txtNo->putText(wholeNumberText(shownNumber(txtNo->text())));
    txtNo->setCaret(caret);
    emit Change();
}

void ScrollBox::barChanged(int value) {
    // The setValue(1) below re-enters this slot, and that call ends here.
    if (value == 1) return;
    // A locked box keeps its number, but the bar is still recentred. Stepping down from 0 stays at
    // 0.
    if (!txtNo->isReadOnly()) {
        double n = shownNumber(txtNo->text());
        if (value == 0)
            n += 1;
        else if (n >= 1)
            n -= 1;
        txtNo->putText(wholeNumberText(n));
    }
    VScroll->setValue(1);
}

void ScrollBox::ReadProperties(const PropertyBag& bag) {
    readStoredState(*this, bag, QVariant(QStringLiteral("12:00")));
}

PropertyBag ScrollBox::WriteProperties() const {
    return storedState(*this);
}

void ScrollBox::layoutChildren() {
    const int bar = twipsToPixelsX(this, kBarWidth);
    const int boxWidth = qMax(0, width() - bar);
    txtNo->setGeometry(0, 0, boxWidth, height());
    VScroll->setGeometry(boxWidth, 0, bar, height());
}

} // namespace pembrook
