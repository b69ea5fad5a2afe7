/*
 * Edits an IPv4 address in four line edits that act as one field. A key first meets octetKey,
 * which filters it and may move the focus; the resulting text meets octetChanged, which corrects
 * what is no number from 0 to 255, and octetLeft tidies it when the focus goes. Corrections go
 * through putText, which runs octetChanged again with the caret at 0, so a written text does not
 * push the focus on. The focus rules count as locked until setLocked or ReadProperties has run,
 * because the separators start read-only.
 */
#include "pembrook/ipbox.h"

#include "pembrook/fieldedit.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pembrook {

namespace {

// An empty text passes as all digits, so callers that go on to convert it test for empty first.
bool isAllDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// An octet from the leading number of a text that is not all digits: a whole number from 0 to 255,
// so that a pasted "-5" or "1.5" cannot stand as an octet.
QString octetOfNumber(const QString& text) {
    // "-5" is raised to "0", "1.5" rounds to "2", and a text that starts with no number gives "0".
    return wholeNumberText(roundHalfEven(qBound(0.0, ReadLeadingNumber(text), 255.0)));
}

bool isDigitCode(int code) {
    return code >= '0' && code <= '9';
}

} // namespace

IPBox::IPBox(QWidget* parent) : FieldFrame(parent, 1860, 300) {
    txtBor = makeFrameBox(this);
    static const double octetX[4] = {60, 525, 1005, 1455};
    static const double octetWidth[4] = {345, 360, 330, 330};
    static const double sepLeft[3] = {420, 900, 1350};
    for (int n = 0; n < 4; ++n) {
        txtIP[n] = new FieldEdit(this);
        txtIP[n]->setObjectName(QStringLiteral("txtIP%1").arg(n + 1));
        txtIP[n]->setFrame(false);
        txtIP[n]->setAlignment(Qt::AlignCenter);
        txtIP[n]->setMaxLength(3);
        txtIP[n]->setText(QStringLiteral("255"));
        placeTwips(txtIP[n], octetX[n], 45, octetWidth[n], 195);
        if (n < 3) {
            sep[n] = new FieldEdit(this);
            sep[n]->setObjectName(QStringLiteral("txt%1").arg(n + 1));
            sep[n]->setFrame(false);
            sep[n]->setText(QStringLiteral("."));
            makeFixedBox(sep[n]);
            // A separator takes the focus only from a click, and hands it on at once.
            sep[n]->setFocusPolicy(Qt::ClickFocus);
            placeTwips(sep[n], sepLeft[n], 45, 75, 195);
        }
    }
    sep[0]->setAlignment(Qt::AlignCenter);
    placeTwips(txtBor, 0, 0, 1845, 285);
    setFocusProxy(txtIP[0]);
    for (int n = 0; n < 3; ++n)
        setTabOrder(txtIP[n], txtIP[n + 1]);
    resize(sizeHint());

    // Connected last, so that filling the octets above runs no change rule and sends no Change.
    for (int n = 0; n < 4; ++n) {
        connect(txtIP[n], &FieldEdit::changed, this, [this, n] { octetChanged(n); });
        connect(txtIP[n], &FieldEdit::characterKey, this, [this, n](int& code) { octetKey(n, code); });
        connect(txtIP[n], &FieldEdit::entered, this, [this, n] { octetEntered(n); });
        connect(txtIP[n], &FieldEdit::left, this, [this, n] { octetLeft(n); });
    }
    for (int n = 0; n < 3; ++n)
        connect(sep[n], &FieldEdit::entered, this, [this, n] { txtIP[n + 1]->setFocus(Qt::OtherFocusReason); });
}

IPBox::~IPBox() {
    // The octets outlive this destructor and one holding the focus reports leaving from there.
    for (FieldEdit* box : findChildren<FieldEdit*>(Qt::FindDirectChildrenOnly))
        box->disconnect(this);
}

bool IPBox::rulesLocked() const {
    return sep[0]->isReadOnly();
}

QVariant IPBox::Text() const {
    return txtIP[0]->text() + u'.' + txtIP[1]->text() + u'.' + txtIP[2]->text() + u'.' + txtIP[3]->text();
}

void IPBox::writeOctet(int n, const QString& piece) {
    // An octet holds three characters: bring a longer piece down to what the change rule would
    // make of it, rather than cutting its digits off.
    QString text = piece;
    while (text.size() > 3) {
        if (!isAllDigits(text))
            text = octetOfNumber(text);
        else if (text.toDouble() > 255)
            text = QStringLiteral("255");
        else
            text = wholeNumberText(text.toDouble());
    }
    txtIP[n]->putText(text);
}

bool IPBox::setText(const QVariant& value) {
    // A number 0 or a false also equals the empty value and clears the octets.
    if (isNullValue(value) || equalsEmptyValue(value)) {
        for (FieldEdit* octet : txtIP)
            octet->putText(QString());
        return true;
    }
    QString text;
    if (!valueText(value, &text)) return false;
    if (!text.contains(u'.')) {
        writeOctet(0, text);
        for (int n = 1; n < 4; ++n)
            txtIP[n]->putText(QString());
        return true;
    }
    // The first and last pieces go to the outer octets, and a middle octet without a piece keeps
    // its text: "10.20.30" writes octets 0, 1 and 3. With five pieces the fourth is dropped.
    const QStringList pieces = text.split(u'.');
    writeOctet(0, pieces[0]);
    if (pieces.size() > 2) writeOctet(1, pieces[1]);
    if (pieces.size() > 3) writeOctet(2, pieces[2]);
    writeOctet(3, pieces.last());
    return true;
}

bool IPBox::Enabled() const {
    // Asked relative to this control, so a disabled parent window is not reported, or stored, as a
    // disabled field.
    return txtIP[0]->isEnabledTo(this);
}

void IPBox::setEnabled(bool enabled) {
    for (FieldEdit* s : sep)
        s->setEnabled(enabled);
    for (FieldEdit* octet : txtIP)
        octet->setEnabled(enabled);
}

bool IPBox::Locked() const {
    return txtIP[0]->isReadOnly();
}

void IPBox::setLocked(bool locked) {
    for (FieldEdit* s : sep)
        s->setReadOnly(locked);
    for (FieldEdit* octet : txtIP)
        octet->setReadOnly(locked);
}

void IPBox::octetChanged(int n) {
    FieldEdit* box = txtIP[n];
    const QString text = box->text();
    if (text.isEmpty()) {
        emit Change();
        return;
    }
    // putText moves the caret to the start, so its place is kept for setCaret. For a typed "300"
    // the nested call sends Change for "255"; then the caret returns to 3, the focus moves on and
    // Change goes out again.
    const int caret = box->caret();
    if (!isAllDigits(text)) {
        box->putText(octetOfNumber(text));
        box->setCaret(caret);
        emit Change();
        return;
    }
    if (text.toInt() > 255) {
        box->putText(QStringLiteral("255"));
        box->setCaret(caret);
    }
    // Three digits typed: on to the next octet.
    if (n < 3 && box->caret() == 3 && !box->hasSelectedText()) txtIP[n + 1]->setFocus(Qt::OtherFocusReason);
    emit Change();
}

void IPBox::octetKey(int n, int& code) {
    // Listeners come first, and the rules below judge the code they leave behind.
    emit KeyPress(code);
    FieldEdit* box = txtIP[n];
    if (n < 3 && code == '.') {
        code = 0;
        // An octet that is empty or fully selected keeps the focus, so a second "." right after a
        // jump does not skip an octet.
        if (!box->selectionCoversText()) txtIP[n + 1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (isDigitCode(code)) {
        // A full octet takes a digit by dropping its last character; a locked one keeps its text.
        if (!box->isReadOnly() && box->text().size() >= 3 && !box->hasSelectedText() && box->caret() < 3) {
            const int caret = box->caret();
            // With "192" and the caret at 1, typing 5 first leaves "19"; the box then inserts the
            // digit, giving "159".
            box->putText(box->text().left(2));
            box->setCaret(caret);
        }
        return;
    }
    // Ctrl+V in the first octet spreads the clipboard over the whole address; in the other octets
    // the code reaches the last line and is cancelled.
    if (n == 0 && code == 22) {
        code = 0;
        box->setCaret(0);
        // Pasting is typing: a locked field takes none.
        if (!box->isReadOnly()) setText(QGuiApplication::clipboard()->text());
        return;
    }
    if (code == 8) {
        if (n > 0 && box->caret() == 0 && !box->hasSelectedText()) {
            code = 0;
            // Set before setFocus, because the focus change calls octetEntered, which reads and
            // clears the flag.
            flipBack_ = true;
            FieldEdit* previous = txtIP[n - 1];
            previous->setFocus(Qt::OtherFocusReason);
            previous->setCaret(int(previous->text().size()));
        }
        return;
    }
    // Besides the keys handled above, only copy and cut still reach the box.
    if (code != 3 && code != 24) code = 0;
}

void IPBox::octetEntered(int n) {
    if (n < 3 && flipBack_) {
        flipBack_ = false;
        return;
    }
    // The line edit selects everything itself when entered with Tab; while locked nothing is.
    if (!rulesLocked())
        txtIP[n]->selectAll();
    else
        txtIP[n]->deselect();
}

// Drops leading zeros, so "007" becomes "7". A text already in that form is equal in putText and
// sends no Change.
void IPBox::octetLeft(int n) {
    FieldEdit* box = txtIP[n];
    const QString text = box->text();
    if (rulesLocked() || text.isEmpty()) return;
    if (!isAllDigits(text))
        box->putText(octetOfNumber(text));
    else if (text.toInt() > 255)
        box->putText(QStringLiteral("255"));
    else
        box->putText(QString::number(text.toInt()));
}

void IPBox::ReadProperties(const PropertyBag& bag) {
    // The empty placement text clears all four octets when the bag holds no Text.
    readStoredState(*this, bag, QVariant());
    layoutChildren();
}

PropertyBag IPBox::WriteProperties() const {
    return storedState(*this);
}

void IPBox::layoutChildren() {
    fitPartsToFrame(txtBor, {txtIP[0], txtIP[1], txtIP[2], txtIP[3], sep[0], sep[1], sep[2]});
}

} // namespace pembrook
