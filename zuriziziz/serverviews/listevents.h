#pragma once
// The mouse and key events a server view's list raises to its host: buttons 1 left, 2 right, 4
// middle; the shift state 1 Shift, 2 Ctrl, 4 Alt; key presses only for the first 256 characters.

#include <QKeyEvent>
#include <QMouseEvent>

namespace zz {

inline int ListShiftState(Qt::KeyboardModifiers m) {
    return int(m >> 25);
}

inline int ListButton(const QMouseEvent* m) {
    return m->button() == Qt::LeftButton ? 1 : m->button() == Qt::RightButton ? 2 : 4;
}

// A button's release as the list's MouseUp event.
template <class List> void RaiseListMouseUp(List* list, const QMouseEvent* m) {
    emit list->MouseUp(ListButton(m), ListShiftState(m->modifiers()), float(m->position().x()),
                       float(m->position().y()));
}

// A key press as the list's KeyDown and KeyPress events, a release as its KeyUp event.
template <class List> void RaiseListKey(List* list, const QKeyEvent* k) {
    if (k->type() == QEvent::KeyRelease) {
        emit list->KeyUp(k->key(), ListShiftState(k->modifiers()));
        return;
    }
    emit list->KeyDown(k->key(), ListShiftState(k->modifiers()));
    if (!k->text().isEmpty() && k->text().at(0).unicode() < 256) emit list->KeyPress(k->text().at(0).unicode());
}

} // namespace zz
