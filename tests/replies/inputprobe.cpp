// Runs on an X display: asks the desktop whether there was input while XTest presses keys and moves
// the pointer, and prints each answer as name=0, name=1 or name=none.
#include "platform/inputactivity.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdio>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {
void report(const char* name) {
    const std::optional<bool> a = platform::InputSincePreviousQuery();
    std::printf("%s=%s\n", name, a ? (*a ? "1" : "0") : "none");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        std::printf("no-display\n");
        return 1;
    }
    const KeyCode a = XKeysymToKeycode(display, XStringToKeysym("a"));
    report("first");
    QThread::msleep(300);
    report("idle");
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XSync(display, False);
    report("held");
    QThread::msleep(300);
    report("stillheld");
    QThread::msleep(100);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    QThread::msleep(100);
    report("released");
    QThread::msleep(300);
    report("idleagain");
    QThread::msleep(100);
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    QThread::msleep(200);
    report("tapped");
    QThread::msleep(300);
    report("quiet");
    QThread::msleep(100);
    XTestFakeMotionEvent(display, -1, 40, 60, CurrentTime);
    XSync(display, False);
    QThread::msleep(200);
    report("moved");
    return 0;
}
