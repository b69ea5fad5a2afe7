// Run on an X display: presses keys through the X server's test extension, with no window of this program
// focused, and checks that the key state sees them down and then up. Exit code 0 when it does.
#include "platform/keystate.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        std::puts("no X display");
        return 2;
    }
    struct Key {
        int vk;
        KeySym sym;
    };
    for (const Key k : {Key{65, XK_a}, Key{162, XK_Control_L}, Key{117, XK_F6}}) {
        const KeyCode code = XKeysymToKeycode(display, k.sym);
        if (platform::VirtualKeyDown(k.vk) != false) {
            std::printf("key %d down before the press\n", k.vk);
            return 1;
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        const std::optional<bool> down = platform::VirtualKeyDown(k.vk);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        if (down != true) {
            std::printf("key %d not seen down\n", k.vk);
            return 1;
        }
        if (platform::VirtualKeyDown(k.vk) != false) {
            std::printf("key %d still down after the release\n", k.vk);
            return 1;
        }
    }
    return 0;
}
