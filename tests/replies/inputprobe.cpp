// Runs on an X display: asks the desktop whether there was input while XTest presses keys and moves
// the pointer, and prints each answer as name=0, name=1 or name=none.
#include "platform/inputactivity.h"

#include <QDeadlineTimer>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/sync.h>

namespace {
void report(const char* name) {
    const std::optional<bool> a = platform::InputSincePreviousQuery();
    std::printf("%s=%s\n", name, a ? (*a ? "1" : "0") : "none");
    std::fflush(stdout);
}

// The answers compare the server's idle time with the time between two questions, so the probe waits
// on the server's own counters, IDLETIME (milliseconds without input) and SERVERTIME (its clock): an
// alarm the server raises when a counter reaches a value. A connection of its own keeps its events apart.
class ServerCounters {
public:
    ServerCounters() : d_(XOpenDisplay(nullptr)) {
        int major = 0, minor = 0;
        if (!d_ || !XSyncQueryExtension(d_, &eventBase_, &errorBase_) || !XSyncInitialize(d_, &major, &minor)) return;
        int n = 0;
        XSyncSystemCounter* list = XSyncListSystemCounters(d_, &n);
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(list[i].name, "IDLETIME") == 0) idle_ = list[i].counter;
            if (std::strcmp(list[i].name, "SERVERTIME") == 0) clock_ = list[i].counter;
        }
        if (list) XSyncFreeSystemCounterList(list);
    }
    ~ServerCounters() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return idle_ && clock_; }
    int64_t now() { return value(clock_); }
    // Until nothing has been typed or moved for `ms`.
    bool idleFor(int64_t ms) { return reach(idle_, ms); }
    // Until the server's clock shows `at`.
    bool clockAt(int64_t at) { return reach(clock_, at); }

private:
    int64_t value(XSyncCounter c) {
        XSyncValue v;
        if (!XSyncQueryCounter(d_, c, &v)) return 0;
        return (int64_t(XSyncValueHigh32(v)) << 32) | uint32_t(XSyncValueLow32(v));
    }
    // Bounded, so that the probe ends by itself should the alarm never come.
    bool reach(XSyncCounter c, int64_t target) {
        if (value(c) >= target) return true;
        XSyncAlarmAttributes a{};
        a.trigger.counter = c;
        a.trigger.value_type = XSyncAbsolute;
        XSyncIntsToValue(&a.trigger.wait_value, uint32_t(target), int(target >> 32));
        a.trigger.test_type = XSyncPositiveComparison;
        a.events = True;
        const XSyncAlarm alarm =
            XSyncCreateAlarm(d_, XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCAEvents, &a);
        XFlush(d_);
        bool fired = value(c) >= target;
        for (QDeadlineTimer limit(5000); !fired && !limit.hasExpired();) {
            while (!fired && XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                fired = e.type == eventBase_ + XSyncAlarmNotify &&
                        reinterpret_cast<XSyncAlarmNotifyEvent*>(&e)->alarm == alarm;
            }
            if (fired) break;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            ::poll(&p, 1, int(qMax(qint64(1), limit.remainingTime())));
        }
        XSyncDestroyAlarm(d_, alarm);
        XFlush(d_);
        return fired || value(c) >= target;
    }

    Display* d_;
    int eventBase_ = 0, errorBase_ = 0;
    XSyncCounter idle_ = 0, clock_ = 0;
};
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        std::printf("no-display\n");
        return 1;
    }
    ServerCounters server;
    if (!server.ok()) {
        std::printf("no-sync-counters\n");
        return 1;
    }
    const KeyCode a = XKeysymToKeycode(display, XStringToKeysym("a"));
    report("first");
    server.idleFor(300);
    report("idle");
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XSync(display, False);
    const int64_t pressed = server.now();
    report("held");
    // A held key may repeat, so the wait goes by the clock here.
    server.clockAt(pressed + 300);
    report("stillheld");
    server.clockAt(pressed + 400);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    server.idleFor(100);
    report("released");
    server.idleFor(400);
    report("idleagain");
    server.idleFor(500);
    XTestFakeKeyEvent(display, a, True, CurrentTime);
    XTestFakeKeyEvent(display, a, False, CurrentTime);
    XSync(display, False);
    server.idleFor(200);
    report("tapped");
    server.idleFor(500);
    report("quiet");
    server.idleFor(600);
    XTestFakeMotionEvent(display, -1, 40, 60, CurrentTime);
    XSync(display, False);
    server.idleFor(200);
    report("moved");
    return 0;
}
