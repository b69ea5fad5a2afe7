#include "zuriziziz/chattext/subclass.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWindow>

namespace {

class Dispatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

struct WindowEntry {
    Dispatcher* dispatcher = nullptr;
    int count = 0;
    QHash<int, QList<ISubclass*>> clients;
    QMetaObject::Connection destroyedConnection;
};

QHash<QObject*, WindowEntry*>& registry() {
    // Never destroyed, so clients that end during the program's exit still find it.
    static auto* entries = new QHash<QObject*, WindowEntry*>;
    return *entries;
}

// The dispatch in progress (the innermost one when dispatches nest).
struct CurrentDispatch {
    int msg = 0;
    QObject* window = nullptr;
    QEvent* event = nullptr;
};
CurrentDispatch g_current;

WindowEntry* entryOf(QObject* window) {
    return registry().value(window, nullptr);
}

void removeWindow(QObject* window) {
    WindowEntry* entry = registry().take(window);
    if (!entry) return;
    QObject::disconnect(entry->destroyedConnection);
    if (entry->dispatcher) {
        window->removeEventFilter(entry->dispatcher);
        // It may be the filter that is running right now.
        entry->dispatcher->deleteLater();
    }
    delete entry;
}

// Takes one registration away; true when the client was registered for the message.
bool removeClient(WindowEntry* entry, QObject* window, ISubclass* client, int msg) {
    auto it = entry->clients.find(msg);
    if (it == entry->clients.end()) return false;
    const qsizetype pos = it->indexOf(client);
    if (pos < 0) return false;
    it->removeAt(pos);
    if (it->isEmpty()) entry->clients.erase(it);
    if (--entry->count <= 0) removeWindow(window);
    return true;
}

ISubclass* clientAt(QObject* window, int msg, int pos) {
    WindowEntry* entry = entryOf(window);
    if (!entry) return nullptr;
    auto it = entry->clients.constFind(msg);
    if (it == entry->clients.cend() || pos >= it->size()) return nullptr;
    return it->at(pos);
}

// The window's own handling, past the dispatcher.
qintptr runOwnHandling(QObject* window, QEvent* event) {
    auto* message = dynamic_cast<WindowMessage*>(event);
    if (message) message->result = 0;
    const bool handled = static_cast<QObject*>(window)->event(event);
    if (message) return message->result;
    return handled ? 1 : 0;
}

bool Dispatcher::eventFilter(QObject* watched, QEvent* event) {
    const int msg = static_cast<int>(event->type());
    WindowEntry* entry = entryOf(watched);
    if (!entry) return false;
    auto it = entry->clients.constFind(msg);
    if (it == entry->clients.cend() || it->isEmpty()) return false;

    // The number of positions is read once; each position is read again when its turn comes,
    // since a client may register or leave while the message is being handled.
    const int count = static_cast<int>(it->size());
    auto* message = dynamic_cast<WindowMessage*>(event);
    QPointer<QObject> window(watched);
    const CurrentDispatch outer = g_current;
    qintptr result = 0;
    bool ownRan = false;

    for (int pos = 0; pos < count; ++pos) {
        if (!window) break;
        const bool last = pos == count - 1;
        ISubclass* client = clientAt(watched, msg, pos);
        if (!client) {
            if (last) {
                // The window's own handling answers, as Qt runs it after the filter.
                g_current = outer;
                if (message) message->result = 0;
                return false;
            }
            result = runOwnHandling(watched, event);
            ownRan = true;
            continue;
        }
        g_current = CurrentDispatch{msg, watched, event};
        const int response = client->MsgResponse();
        if (pos == 0 && response == ISubclass::PreResponse && !ownRan) {
            runOwnHandling(watched, event);
            ownRan = true;
            if (!window || clientAt(watched, msg, pos) != client) continue;
            g_current = CurrentDispatch{msg, watched, event};
        }
        result = client->WindowProc(watched, msg, event);
        if (last && response == ISubclass::PostResponse && !ownRan && window) {
            g_current = outer;
            if (message) message->result = 0;
            return false;
        }
    }
    g_current = outer;
    if (message) message->result = result;
    return true;
}

} // namespace

SubclassError::SubclassError(int number, const QString& description)
    : std::runtime_error(description.toStdString()), number_(number),
      source_(QStringLiteral("VarnelIRC Zuriziziz") + QStringLiteral(".WindowProc")), description_(description) {}

ISubclass::~ISubclass() {
    const QList<QObject*> windows = registry().keys();
    for (QObject* window : windows) {
        WindowEntry* entry = entryOf(window);
        if (!entry) continue;
        const QList<int> msgs = entry->clients.keys();
        for (int msg : msgs) {
            entry = entryOf(window);
            if (!entry) break;
            removeClient(entry, window, this, msg);
        }
    }
}

qintptr SendWindowMessage(QObject* window, int msg, qintptr wParam, qintptr lParam) {
    if (!window) return 0;
    WindowMessage message(msg, wParam, lParam);
    QCoreApplication::sendEvent(window, &message);
    return message.result;
}

void SubclassAttach(ISubclass* client, QObject* window, int msg) {
    if (!window) throw SubclassError(SubclassError::InvalidWindow, QStringLiteral("Invalid window"));
    if (!client) throw SubclassError(SubclassError::CantSubclass, QStringLiteral("Can't subclass window"));
    if (auto* w = qobject_cast<QWindow*>(window); w && w->type() == Qt::ForeignWindow)
        throw SubclassError(SubclassError::ExternalWindow, QStringLiteral("Can't modify external window"));
    WindowEntry* entry = entryOf(window);
    if (entry && entry->clients.value(msg).contains(client))
        throw SubclassError(SubclassError::AlreadyHandled, QStringLiteral("Message already handled by another class"));
    if (!entry) {
        // An event filter only sees events of objects that live in its own thread.
        if (window->thread() != QThread::currentThread())
            throw SubclassError(SubclassError::CantSubclass, QStringLiteral("Can't subclass window"));
        entry = new WindowEntry;
        entry->dispatcher = new Dispatcher;
        window->installEventFilter(entry->dispatcher);
        // A window that goes away takes its registrations with it, so a later object at the same
        // address starts clean.
        entry->destroyedConnection = QObject::connect(window, &QObject::destroyed, [window] { removeWindow(window); });
        registry().insert(window, entry);
    }
    ++entry->count;
    entry->clients[msg].append(client);
}

void SubclassDetach(ISubclass* client, QObject* window, int msg) {
    WindowEntry* entry = entryOf(window);
    if (!entry) return;
    // Only a registration that exists lowers the count: a stray detach must not take the
    // dispatcher away from the clients that are still registered.
    removeClient(entry, window, client, msg);
}

int SubclassCurrentMessage() {
    return g_current.msg;
}

qintptr SubclassCallOldWindowProc(QObject* hwnd, QEvent* event) {
    QObject* window = g_current.window ? g_current.window : hwnd;
    if (!window || !event) return 0;
    return runOwnHandling(window, event);
}

qintptr SubclassCallOldWindowProc(QObject* hwnd, int iMsg, qintptr wParam, qintptr lParam) {
    WindowMessage message(iMsg, wParam, lParam);
    return SubclassCallOldWindowProc(hwnd, &message);
}

int SubclassRegistrationCount(QObject* window) {
    WindowEntry* entry = entryOf(window);
    return entry ? entry->count : 0;
}

int SubclassClientCount(QObject* window, int msg) {
    WindowEntry* entry = entryOf(window);
    return entry ? static_cast<int>(entry->clients.value(msg).size()) : 0;
}

bool IsSubclassed(QObject* window) {
    return entryOf(window) != nullptr;
}
