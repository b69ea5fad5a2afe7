#include "platform/keystate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSet>

// After Qt: the X headers define macros (Bool, None, Status ...) that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Qt's event types of the same names are meant below.
#undef KeyPress
#undef KeyRelease

namespace platform {

namespace {

std::function<bool(int)>& testQuery() {
    static std::function<bool(int)> q;
    return q;
}

Display* x11Display() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// The X key symbol of a virtual-key code; 0 for none.
KeySym keySymOf(int vk) {
    switch (vk) {
    case 9: return XK_Tab;
    case 20: return XK_Caps_Lock;
    case 42: return XK_Print;
    case 45: return XK_Insert;
    case 144: return XK_Num_Lock;
    case 160: return XK_Shift_L;
    case 161: return XK_Shift_R;
    case 162: return XK_Control_L;
    case 163: return XK_Control_R;
    case 164: return XK_Alt_L;
    case 165: return XK_Alt_R;
    default: break;
    }
    if (vk >= 112 && vk <= 123) return XK_F1 + (vk - 112);
    if (vk >= 48 && vk <= 57) return XK_0 + (vk - 48);
    if (vk >= 65 && vk <= 90) return XK_a + (vk - 65);
    return 0;
}

// Without the desktop's key state: the keys pressed in this program's windows, seen by an event filter.
class OwnKeys : public QObject {
public:
    static OwnKeys& instance() {
        static OwnKeys* keys = [] {
            auto* k = new OwnKeys;
            if (QCoreApplication* app = QCoreApplication::instance()) {
                k->setParent(app);
                app->installEventFilter(k);
            }
            return k;
        }();
        return *keys;
    }
    bool down(int qtKey) const { return held_.contains(qtKey); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->isAutoRepeat()) {
                if (e->type() == QEvent::KeyPress)
                    held_.insert(k->key());
                else
                    held_.remove(k->key());
            }
        } else if (e->type() == QEvent::ApplicationDeactivate) {
            held_.clear(); // a key released in another program is never seen
        }
        return QObject::eventFilter(o, e);
    }

private:
    QSet<int> held_;
};

int qtKeyOf(int vk) {
    switch (vk) {
    case 9: return Qt::Key_Tab;
    case 20: return Qt::Key_CapsLock;
    case 42: return Qt::Key_Print;
    case 45: return Qt::Key_Insert;
    case 144: return Qt::Key_NumLock;
    default: break;
    }
    if (vk >= 112 && vk <= 123) return Qt::Key_F1 + (vk - 112);
    if (vk >= 48 && vk <= 57) return Qt::Key_0 + (vk - 48);
    if (vk >= 65 && vk <= 90) return Qt::Key_A + (vk - 65);
    return 0;
}

std::optional<bool> ownWindowsKeyDown(int vk) {
    // Qt tells modifiers apart only by kind, not by side.
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    if (vk == 160 || vk == 161) modifier = Qt::ShiftModifier;
    if (vk == 162 || vk == 163) modifier = Qt::ControlModifier;
    if (vk == 164 || vk == 165) modifier = Qt::AltModifier;
    if (modifier != Qt::NoModifier) {
        if (!qGuiApp) return std::nullopt;
        return (QGuiApplication::queryKeyboardModifiers() & modifier) != 0;
    }
    const int key = qtKeyOf(vk);
    if (!key) return std::nullopt;
    return OwnKeys::instance().down(key);
}

} // namespace

std::optional<bool> VirtualKeyDown(int virtualKey) {
    if (const auto& q = testQuery()) return q(virtualKey);
    Display* display = x11Display();
    if (!display) return ownWindowsKeyDown(virtualKey);
    const KeySym sym = keySymOf(virtualKey);
    if (!sym) return std::nullopt;
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (!code) return false; // the keyboard has no such key
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

void SetKeyStateForTests(std::function<bool(int virtualKey)> query) {
    testQuery() = std::move(query);
}

} // namespace platform
