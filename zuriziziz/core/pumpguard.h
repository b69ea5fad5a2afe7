#pragma once
// Window methods that pump pending events (appending a transcript line, the menu button) let other
// handlers run inside them, and such a handler may end the window they run in. A method holds a
// PumpGuard while it pumps; the window and its ancestors then stay alive until the last guard of
// any of them is gone, and a deletion asked meanwhile (DeleteWindow, deleteLater, a close with
// WA_DeleteOnClose) happens after that.

#include <QObject>
#include <QPointer>
#include <QVector>

namespace zz {

class PumpGuard {
public:
    explicit PumpGuard(QObject* window);
    ~PumpGuard();
    PumpGuard(const PumpGuard&) = delete;
    PumpGuard& operator=(const PumpGuard&) = delete;

private:
    QVector<QPointer<QObject>> held_;
};

// True while a guard holds the object (its own method or one of a descendant pumps).
bool IsPumping(const QObject* window);

// Deletes the window now, or, while it is pumping, once the last guard lets it go.
void DeleteWindow(QObject* window);

} // namespace zz
