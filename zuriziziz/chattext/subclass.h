#pragma once
// Message interception for windows of this program. A client registers for chosen messages of a
// chosen window; the first registration puts a dispatcher (a Qt event filter) in front of the
// window's own event handling, the last deregistration takes it away again. The dispatcher calls
// the clients in registration order and runs the window's own handling before, after or instead
// of them, as each client asks.
//
// Messages are Qt event types. Messages that carry parameters and a result travel as a
// WindowMessage event (SendWindowMessage).

#include <QEvent>
#include <QString>

#include <stdexcept>

class QObject;

namespace WindowMessages {
// Window message numbers used between our controls, as event types.
constexpr int WmNotify = QEvent::User + 0x004E;
// Notification code of a link notification.
constexpr int EnLink = 0x070B;
// Mouse messages named by a link notification.
constexpr int WmMouseMove = 0x0200;
constexpr int WmLButtonDown = 0x0201;
constexpr int WmLButtonUp = 0x0202;
constexpr int WmLButtonDblClk = 0x0203;
constexpr int WmRButtonDown = 0x0204;
constexpr int WmRButtonUp = 0x0205;
constexpr int WmMButtonDown = 0x0207;
constexpr int WmMButtonUp = 0x0208;
} // namespace WindowMessages

// A window message as a Qt event: two parameters and the result that its handlers leave.
class WindowMessage : public QEvent {
public:
    WindowMessage(int msg, qintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), wParam(wParam), lParam(lParam) {}
    int message() const { return static_cast<int>(type()); }

    qintptr wParam;
    qintptr lParam;
    qintptr result = 0;
};

// Sends a message to a window (through its dispatcher when it has one) and returns the result.
qintptr SendWindowMessage(QObject* window, int msg, qintptr wParam = 0, qintptr lParam = 0);

// What a WmNotify message's lParam points to.
struct NotifyHeader {
    QObject* hwndFrom = nullptr;
    qintptr idFrom = 0;
    int code = 0;
};

// A link notification (code EnLink): the mouse message over a link and the link's character range.
struct LinkNotification {
    NotifyHeader hdr;
    int msg = 0;
    qintptr wParam = 0;
    qintptr lParam = 0;
    int cpMin = 0;
    int cpMax = 0;
};

// A registration failure: number, source and description.
class SubclassError : public std::runtime_error {
public:
    SubclassError(int number, const QString& description);
    int number() const { return number_; }
    QString source() const { return source_; }
    QString description() const { return description_; }

    static constexpr int CantSubclass = 13081;
    static constexpr int AlreadyHandled = 13082;
    static constexpr int InvalidWindow = 13083;
    static constexpr int ExternalWindow = 13084;

private:
    int number_;
    QString source_;
    QString description_;
};

// A client of the dispatcher.
class ISubclass {
public:
    // When the client wants the window's own handling to run: 0 not at all, 1 after WindowProc,
    // 2 before WindowProc.
    enum Response { NoResponse = 0, PostResponse = 1, PreResponse = 2 };

    ISubclass() = default;
    ISubclass(const ISubclass&) = delete;
    ISubclass& operator=(const ISubclass&) = delete;
    // A client that is destroyed while still registered is taken off every window first, so the
    // dispatcher never calls through a stale address.
    virtual ~ISubclass();

    // Handles one message; its result is the window's result unless the window's own handling
    // runs after it. For a WindowMessage, event is that message with its parameters.
    virtual qintptr WindowProc(QObject* hwnd, int iMsg, QEvent* event) = 0;
    virtual int MsgResponse() const = 0;
    virtual void setMsgResponse(int value) = 0;
};

// Registers the client for the message on the window; throws SubclassError on failure.
void SubclassAttach(ISubclass* client, QObject* window, int msg);
// Removes that registration; a registration that does not exist changes nothing.
void SubclassDetach(ISubclass* client, QObject* window, int msg);

// The message being dispatched (0 when none).
int SubclassCurrentMessage();
// Runs the window's own handling for the message of the current dispatch and returns its result.
qintptr SubclassCallOldWindowProc(QObject* hwnd, QEvent* event);
qintptr SubclassCallOldWindowProc(QObject* hwnd, int iMsg, qintptr wParam, qintptr lParam);

// State of the registrations, for callers that need to know.
int SubclassRegistrationCount(QObject* window);
int SubclassClientCount(QObject* window, int msg);
bool IsSubclassed(QObject* window);

// The same operations as methods of an object.
class GSubclass {
public:
    void AttachMessage(ISubclass* client, QObject* hwnd, int iMsg) { SubclassAttach(client, hwnd, iMsg); }
    void DetachMessage(ISubclass* client, QObject* hwnd, int iMsg) { SubclassDetach(client, hwnd, iMsg); }
    int CurrentMessage() const { return SubclassCurrentMessage(); }
    qintptr CallOldWindowProc(QObject* hwnd, QEvent* event) { return SubclassCallOldWindowProc(hwnd, event); }
    qintptr CallOldWindowProc(QObject* hwnd, int iMsg, qintptr wParam, qintptr lParam) {
        return SubclassCallOldWindowProc(hwnd, iMsg, wParam, lParam);
    }
};
