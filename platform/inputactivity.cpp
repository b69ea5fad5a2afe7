#include "platform/inputactivity.h"

#include <QElapsedTimer>
#include <QGuiApplication>

// After Qt: the X headers define macros (Bool, None, Status ...) that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {

namespace {

Display* qtDisplay() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

bool anyKeyHeld(Display* display) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (const char k : keys)
        if (k) return true;
    return false;
}

} // namespace

std::optional<bool> InputSincePreviousQuery() {
    Display* display = qtDisplay();
    if (!display) return std::nullopt;
    static QElapsedTimer sincePrevious;
    static int hasSaver = -1;
    if (hasSaver < 0) {
        int event = 0, error = 0;
        hasSaver = XScreenSaverQueryExtension(display, &event, &error) ? 1 : 0;
    }
    bool active = anyKeyHeld(display);
    // The server's idle time covers what happened between two calls: a key pressed and released,
    // a click, a pointer move.
    if (hasSaver == 1) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) && sincePrevious.isValid() &&
                qint64(info->idle) < sincePrevious.elapsed())
                active = true;
            XFree(info);
        }
    }
    sincePrevious.start();
    return active;
}

} // namespace platform
