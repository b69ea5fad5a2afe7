// Runs on an X display: a channel window (tabs off) is minimised and, where a notification area
// exists, goes there; XTest then double-clicks its icon (the window comes back) and right-clicks it
// (the window closes). Without a notification area the window must stay shown, minimised.
// Exit code 0 when everything held; otherwise the failing step is printed.
#include "zuriziziz/channels/frmchannel.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <functional>

namespace {

bool within(int ms, const std::function<bool()>& done) {
    return QTest::qWaitFor(done, ms);
}

int fail(const char* step) {
    std::fprintf(stderr, "tray probe: %s\n", step);
    return 1;
}

// Clicks button at the centre of the rectangle (screen coordinates) through the X server.
void click(Display* d, const QRect& r, unsigned int button, int times) {
    const QPoint c = r.center();
    XTestFakeMotionEvent(d, -1, c.x(), c.y(), CurrentTime);
    XSync(d, False); // the pointer is there before the presses

    // All presses go in one batch: under load a wait between them could outlast the double-click
    // interval.
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
}

// The icon's place once the notification area has settled it: a place read while the area still
// lays it out (or embeds it again) is where a click goes astray on a loaded machine.
// The area tells nothing when it is done, so the place is read at the ticks of a timer until three reads
// in a row agree.
QRect settledGeometry(QSystemTrayIcon* icon) {
    QRect last;
    int same = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const QRect now = icon->geometry();
        same = (!now.isEmpty() && now == last) ? same + 1 : 0;
        last = now;
    });
    sample.start(50);
    within(5000, [&] { return same >= 3; });
    return last;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool expectTray = argc > 1 && QByteArray(argv[1]) == "tray";
    if (expectTray && !within(5000, [] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        return fail("no notification area");
    zz::AppSettings.TabMessages = false;
    zz::AppSettings.Flash = false;

    QPointer<frmChannel> w = new frmChannel;
    zz::ChannelSlot& s = zz::State().ChannelSlots[1];
    s.InUse = true;
    s.ChannelName = "#room";
    s.Window = w.data();
    w->MyName = "#room";
    w->setWindowTitle(QStringLiteral("#room [+]"));
    w->Load();
    w->show();
    if (!QTest::qWaitForWindowExposed(w, 5000)) return fail("the window is not shown");

    w->showMinimized();
    if (!expectTray) {
        // Nothing tells when the window has acted on it: a bounded wait that ends early if it hides.
        within(500, [&] { return !w->isVisible(); });
        if (!w->isVisible()) return fail("without a notification area the window was hidden");
        if (w->HasIcon()) return fail("an icon without a notification area");
        std::printf("stays minimised\n");
        return 0;
    }
    QSystemTrayIcon* icon = nullptr;
    if (!within(5000, [&] {
            icon = w->findChild<QSystemTrayIcon*>();
            return w->HasIcon() && !w->isVisible() && icon && icon->isVisible() && !icon->geometry().isEmpty();
        }))
        return fail("the minimised window did not go to the notification area");

    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("no X display");
    click(d, settledGeometry(icon), 1, 2);
    if (!within(5000, [&] { return w && w->isVisible() && !w->HasIcon(); }))
        return fail("a double click on the icon did not restore the window");
    if (w->isMinimized()) return fail("the restored window is still minimised");

    w->showMinimized();
    if (!within(5000, [&] {
            icon = w->findChild<QSystemTrayIcon*>();
            return w->HasIcon() && icon && icon->isVisible() && !icon->geometry().isEmpty();
        }))
        return fail("the window did not go back to the notification area");
    click(d, settledGeometry(icon), 3, 1);
    const bool closed = within(5000, [&] { return !w; });
    XCloseDisplay(d);
    if (!closed) return fail("a right click on the icon did not close the window");
    if (zz::State().ChannelSlots[1].InUse) return fail("the slot was not freed");
    std::printf("tray round trip done\n");
    return 0;
}
