/*
 * Gives the entry fields a line edit that offers each character key to its owner as a code before
 * acting on it. A key press runs through characterCode to the characterKey signal, whose listeners
 * may leave, cancel or replace the code; a replaced code is carried out by applyCode. Program
 * writes go through putText, so listeners can tell them from typing by the caret. The free
 * functions turn twips into pixels and set up separator boxes and step bars.
 */
#include "pembrook/fieldedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace pembrook {

FieldEdit::FieldEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!writing_) emit changed();
    });
}

// An equal text sends no signal and leaves the caret alone, which also ends the round when a
// changed() listener writes its corrected text back.
void FieldEdit::putText(const QString& text) {
    if (text == this->text()) return;
    {
        // textChanged fires inside setText, before the caret has moved; the flag holds the
        // constructor's relay back until the emit below.
        QScopedValueRollback<bool> guard(writing_, true);
        setText(text);
        setCursorPosition(0);
    }
    emit changed();
}

void FieldEdit::setCaret(int position) {
    setCursorPosition(qBound(0, position, int(text().size())));
}

int FieldEdit::characterCode(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    if (key == Qt::Key_Backspace) return (mods & (Qt::AltModifier | Qt::MetaModifier)) ? -1 : 8;
    // Shift is not among the tested modifiers, so Ctrl+V and Ctrl+Shift+V both give 'V' - 'A' + 1
    // = 22.
    if (mods == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
    if (mods) return -1;
    // Enter, Escape and Tab belong to the dialog (default button, cancel, focus chain).
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab)
        return -1;
    const QString text = event->text();
    if (text.isEmpty()) return -1;
    const ushort c = text.at(0).unicode();
    if (c < 32 || c == 127) return -1;
    return c;
}

void FieldEdit::keyPressEvent(QKeyEvent* event) {
    const int original = characterCode(event);
    if (original < 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    int code = original;
    emit characterKey(code);
    if (code == 0) {
        event->accept();
        return;
    }
    // The original event goes on, so the line edit still sees the modifiers that a bare code has
    // lost.
    if (code == original) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    applyCode(code);
    event->accept();
}

// These are program edits, which a read-only line edit does not refuse by itself, hence the tests
// here. Control codes without a case do nothing.
void FieldEdit::applyCode(int code) {
    switch (code) {
    case 3:
        copy();
        return;
    case 8:
        if (!isReadOnly()) backspace();
        return;
    case 22:
        if (!isReadOnly()) paste();
        return;
    case 24:
        if (!isReadOnly()) cut();
        return;
    default:
        break;
    }
    if (code >= 32 && code <= 0xFFFF && code != 127 && !isReadOnly()) insert(QString(QChar(char16_t(code))));
}

// The signal follows the base handler, so a listener's selection has the last word over the line
// edit's own.
void FieldEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit entered();
}

void FieldEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit left();
}

void makeFixedBox(FieldEdit* box) {
    box->setReadOnly(true);
    box->setAcceptDrops(false);
    // A separator's edit menu could paste over its "/" or "."; it has nothing to offer.
    box->setContextMenuPolicy(Qt::NoContextMenu);
}

int twipsToPixelsX(const QWidget* w, double twips) {
    return qRound(twips * w->logicalDpiX() / 1440.0);
}

int twipsToPixelsY(const QWidget* w, double twips) {
    return qRound(twips * w->logicalDpiY() / 1440.0);
}

void placeTwips(QWidget* child, double left, double top, double width, double height) {
    const QWidget* ref = child->parentWidget() ? child->parentWidget() : child;
    // At 96 dpi a pixel is 15 twips: left 420 and width 75 give the edges 28 and 33, a width of 5.
    const int x0 = twipsToPixelsX(ref, left), x1 = twipsToPixelsX(ref, left + qMax(0.0, width));
    const int y0 = twipsToPixelsY(ref, top), y1 = twipsToPixelsY(ref, top + qMax(0.0, height));
    child->setGeometry(x0, y0, x1 - x0, y1 - y0);
}

QSize twipsSize(const QWidget* w, double width, double height) {
    return QSize(twipsToPixelsX(w, width), twipsToPixelsY(w, height));
}

QScrollBar* makeStepBar(QWidget* parent, const QString& name) {
    auto* bar = new QScrollBar(Qt::Vertical, parent);
    bar->setObjectName(name);
    // From 1 a step up reaches 0 and a step down 2; the value must go back to 1 before the bar can
    // step the same way again.
    bar->setRange(0, 2);
    bar->setValue(1);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    // A tab stop whose arrow keys step, like the other bars of the dialogs.
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

} // namespace pembrook
