#include "zuriziziz/core/pumpguard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>

namespace zz {

namespace {

struct Hold {
    QPointer<QObject> object; // null: deleted outright while held, the entry is stale
    int depth = 0;
    bool deleteAsked = false;
};

QHash<const QObject*, Hold>& holds() {
    static QHash<const QObject*, Hold> h;
    return h;
}

// Takes the deferred deletions of held objects and keeps them for the end of the last guard. One
// filter on the application, installed once: cheaper than one per guard on a line-by-line path.
class DeferredDeleteCatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete || holds().isEmpty()) return false;
        auto it = holds().find(watched);
        if (it == holds().end() || it->depth == 0 || it->object != watched) return false;
        it->deleteAsked = true;
        return true;
    }
};

void ensureCatcher() {
    static DeferredDeleteCatcher* catcher = nullptr;
    if (catcher || !QCoreApplication::instance()) return;
    catcher = new DeferredDeleteCatcher;
    catcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(catcher);
}

} // namespace

PumpGuard::PumpGuard(QObject* window) {
    ensureCatcher();
    for (QObject* o = window; o; o = o->parent()) {
        Hold& h = holds()[o];
        if (h.object != o) h = Hold{o, 0, false}; // new, or a stale entry at a reused address
        ++h.depth;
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
        holds().erase(it);
        // Callers further out may still use the window in this handler: delete it from the event loop.
        if (remove) o->deleteLater();
    }
    // Entries of objects deleted outright while held.
    if (!holds().isEmpty())
        holds().removeIf([](const QHash<const QObject*, Hold>::iterator& it) { return it->object.isNull(); });
}

bool IsPumping(const QObject* window) {
    auto it = holds().constFind(window);
    return it != holds().constEnd() && it->depth > 0 && it->object == window;
}

void DeleteWindow(QObject* window) {
    if (!window) return;
    if (IsPumping(window)) {
        holds()[window].deleteAsked = true;
        return;
    }
    delete window;
}

} // namespace zz
