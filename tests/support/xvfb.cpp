#include "tests/support/xvfb.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zztest {

bool XvfbDisplay::start(const QStringList& extraArgs) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) return false;
    process_.start(exe, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp")} +
                            extraArgs);
    if (!process_.waitForStarted(5000)) return false;
    QByteArray out;
    for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
        process_.waitForReadyRead(100);
        out += process_.readAllStandardOutput();
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (ok) display_ = QStringLiteral(":%1").arg(n);
    return ok;
}

namespace {

// A window manager announces itself with this property on the root window (EWMH).
bool hasWindowManager(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

// Maps a small window of ours and waits until the manager has framed it (reparented it into a frame of its
// own); the window goes again either way.
bool framesAWindow(Display* d, const QDeadlineTimer& deadline) {
    const Window root = DefaultRootWindow(d);
    const Window probe = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(d, probe, StructureNotifyMask);
    XMapWindow(d, probe);
    XFlush(d);
    bool framed = false;
    while (!framed && !deadline.hasExpired()) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ReparentNotify && e.xreparent.window == probe && e.xreparent.parent != root) framed = true;
        }
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

} // namespace

bool XvfbDisplay::startWindowManager() {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (exe.isEmpty() || display_.isEmpty()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    windowManager_.setProcessEnvironment(env);
    windowManager_.setProcessChannelMode(QProcess::MergedChannels);
    windowManager_.start(exe, {QStringLiteral("--sm-disable")});
    if (!windowManager_.waitForStarted(5000)) return false;
    Display* d = XOpenDisplay(display_.toLocal8Bit().constData());
    if (!d) return false;
    // The property comes with a PropertyNotify on the root window: wait for the X connection, and look again
    // whenever something came (or a while passed: the manager may also end).
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    bool up = false;
    const QDeadlineTimer deadline(10000);
    while (!up && !deadline.hasExpired() && windowManager_.state() == QProcess::Running) {
        up = hasWindowManager(d);
        if (up) break;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
    // openbox names itself there before it is ready to take windows, and a window mapped in that gap is
    // never framed nor shown. It is ready once it frames a window of ours: each look maps a new one, since
    // one mapped too early stays unframed however long it waits.
    bool framed = false;
    while (up && !framed && !deadline.hasExpired() && windowManager_.state() == QProcess::Running)
        framed = framesAWindow(d, QDeadlineTimer(qMin(qint64(250), deadline.remainingTime())));
    up = framed;
    XCloseDisplay(d);
    return up;
}

XvfbDisplay::~XvfbDisplay() {
    stop(windowManager_);
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace zztest
