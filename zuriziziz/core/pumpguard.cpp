#include "zuriziziz/core/pumpguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>

namespace zz {

namespace {

struct Hold {
    int depth = 0;
    bool deleteAsked = false;
    QMetaObject::Connection gone;
};

QHash<const QObject*, Hold>& holds() {
    static QHash<const QObject*, Hold> h;
    return h;
}

// Takes the deferred deletions of held objects and keeps them for the end of the last guard.
class DeferredDeleteCatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete) return false;
        auto it = holds().find(watched);
        if (it == holds().end() || it->depth == 0) return false;
        it->deleteAsked = true;
        return true;
    }
};

DeferredDeleteCatcher& catcher() {
    static DeferredDeleteCatcher c;
    return c;
}

} // namespace

PumpGuard::PumpGuard(QObject* window) {
    for (QObject* o = window; o; o = o->parent()) {
        Hold& h = holds()[o];
        if (h.depth++ == 0) {
            o->installEventFilter(&catcher());
            // Deleted outright by someone else: nothing is left to let go.
            h.gone = QObject::connect(o, &QObject::destroyed, &catcher(), [o] { holds().remove(o); });
        }
        held_.append(o);
    }
}

PumpGuard::~PumpGuard() {
    // Innermost first, so a window is let go only after the children it contains.
    for (const QPointer<QObject>& p : std::as_const(held_)) {
        QObject* o = p.data();
        if (!o) continue;
        auto it = holds().find(o);
        if (it == holds().end() || --it->depth > 0) continue;
        const bool remove = it->deleteAsked;
        QObject::disconnect(it->gone);
        holds().erase(it);
        o->removeEventFilter(&catcher());
        // Callers further out may still use the window in this handler: delete it from the event loop.
        if (remove) o->deleteLater();
    }
}

bool IsPumping(const QObject* window) {
    auto it = holds().constFind(window);
    return it != holds().constEnd() && it->depth > 0;
}

void DeleteWindow(QObject* window) {
    if (!window) return;
    auto it = holds().find(window);
    if (it != holds().end() && it->depth > 0) {
        it->deleteAsked = true;
        return;
    }
    delete window;
}

} // namespace zz
