/*
 * Runs a private X server, with a notification area on request, and inspects and closes another
 * process's windows over an Xlib connection of its own. The constructor only prepares the log
 * directory; start() reads the display number from the Xvfb log, keeps it as the name and opens
 * the connection that the window calls share, so it has to succeed before they are used.
 * findWindow() then yields the window id that isViewable() and sendCloseRequest() take. The
 * destructor undoes this in reverse order.
 */
#include "tests/mainwindow/xdisplay.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace zztest {

namespace {

// The program's windows come and go while the test looks at them: a window gone between two
// requests is an error to pass over, not a reason to end the test process.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The header keeps the connection as void*, so files including it do not get Xlib.h with its
// macros such as None and Success.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

// A file that cannot be opened reads as empty, so a log that does not exist yet just means
// "nothing so far" to the polling in start().
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

XDisplay::XDisplay() {
    dir_ = QDir::homePath() + QStringLiteral("/xdisplay");
    QDir().mkpath(dir_);
}

XDisplay::~XDisplay() {
    // The connection closes while the server still runs: closing it exchanges data with the
    // server, and Xlib ends the whole process when a connection turns out to be lost.
    if (display_) XCloseDisplay(dpy(display_));
    trayer_.stop();
    xvfb_.stop();
}

::testing::AssertionResult XDisplay::start(bool withTray) {
    const QString xvfb = findProgram(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return ::testing::AssertionFailure() << "Xvfb is missing (Debian package xvfb)";
    // The shell gets the Xvfb path as $0 and replaces itself with it through exec, so the process
    // that xvfb_ holds and later stops is Xvfb itself and not a shell around it.
    ScopedProcess::Options o;
    o.logFile = dir_ + QStringLiteral("/xvfb.log");
    // A log left from an earlier run would still hold its display number, which the wait below
    // would take for the new one.
    QFile::remove(o.logFile);
    // Xvfb picks a free display and writes its number to fd 1, which goes to the log.
    if (!xvfb_.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec \"$0\" -displayfd 1 -screen 0 1024x768x24 -nolisten tcp "
                                     "-noreset"),
                      xvfb},
                     o))
        return ::testing::AssertionFailure() << "Xvfb does not start: " << xvfb_.errorString().toStdString();
    const bool up = waitFor(
        [&] {
            // The log mixes the number with any messages Xvfb prints, so the first line that is
            // wholly an integer counts: "99" gives the name ":99", while a warning or an empty
            // line is passed over.
            for (const QByteArray& line : readFile(o.logFile).split('\n')) {
                bool ok = false;
                line.trimmed().toInt(&ok);
                if (ok) {
                    name_ = QLatin1Char(':') + QString::fromLatin1(line.trimmed());
                    return true;
                }
            }
            return false;
        },
        5000);
    if (!up) return ::testing::AssertionFailure() << "Xvfb gave no display: " << readFile(o.logFile).toStdString();
    // The handler applies to the whole process, and nothing here puts the former one back. Xlib's
    // default handler would end the process on the first error.
    XSetErrorHandler(ignoreXErrors);
    display_ = XOpenDisplay(name_.toLatin1().constData());
    if (!display_) return ::testing::AssertionFailure() << "cannot open display " << name_.toStdString();
    if (withTray) {
        const QString trayer = findProgram(QStringLiteral("trayer"));
        if (trayer.isEmpty()) return ::testing::AssertionFailure() << "trayer is missing (Debian package trayer)";
        ScopedProcess::Options t;
        t.logFile = dir_ + QStringLiteral("/trayer.log");
        t.env << QStringLiteral("DISPLAY=") + name_;
        if (!trayer_.start(trayer,
                           {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--heighttype"),
                            QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")},
                           t))
            return ::testing::AssertionFailure() << "trayer does not start";
        // Ready once it owns the notification-area selection of screen 0.
        const Atom tray = XInternAtom(dpy(display_), "_NET_SYSTEM_TRAY_S0", False);
        if (!waitFor([&] { return XGetSelectionOwner(dpy(display_), tray) != None; }, 5000))
            return ::testing::AssertionFailure() << "trayer took no tray: " << readFile(t.logFile).toStdString();
    }
    return ::testing::AssertionSuccess();
}

unsigned long XDisplay::findWindow(pid_t pid, const QByteArray& title) const {
    Display* d = dpy(display_);
    if (!d) return 0;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // Only direct children of the root are searched. Top-level windows sit there as long as no
    // window manager puts them inside frames of its own.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
    unsigned long found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            continue;
        // Xlib hands back 32-bit properties as an array of long, whatever the size of long, hence
        // the cast. A property of another type than asked for gives a count of 0, and owner 0
        // matches no real process.
        const unsigned long owner = count ? *reinterpret_cast<unsigned long*>(data) : 0;
        XFree(data);
        if (owner != static_cast<unsigned long>(pid)) continue;
        data = nullptr;
        // The length is in 32-bit units, so at most 1024 bytes of the title are read, and a longer
        // title never matches. The comparison is exact and by bytes, so title must be UTF-8.
        if (XGetWindowProperty(d, children[i], nameAtom, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            if (QByteArray(reinterpret_cast<char*>(data), int(count)) == title) found = children[i];
            XFree(data);
        }
    }
    if (children) XFree(children);
    return found;
}

bool XDisplay::isViewable(unsigned long window) const {
    XWindowAttributes a{};
    // A window that has gone makes the request fail, thanks to the handler that passes over
    // errors, and counts as not viewable.
    if (!display_ || !XGetWindowAttributes(dpy(display_), window, &a)) return false;
    return a.map_state == IsViewable;
}

void XDisplay::sendCloseRequest(unsigned long window) const {
    Display* d = dpy(display_);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is the program under test.
    XSendEvent(d, window, False, NoEventMask, &ev);
    // XSendEvent only fills the output buffer and no reply is awaited, so without the flush the
    // request could stay in this process.
    XFlush(d);
}

} // namespace zztest
