// Waiting senders: after a burst of private messages from new senders the contact list blinks every
// waiting row's icon. The CPU the program uses over 10 s with that many rows waiting in the visible
// list, the 500 ms blink clock running.
//
//   bench_blink [senders] [seconds]   50,000 senders, 10 s: percent of one core, paints per tick
//
// The table holds at most 32,767 rows, so that many wait at most. Offscreen by default; set QT_QPA_PLATFORM=xcb and DISPLAY to run it on an X server.
#include "bench/benchsupport.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Counts the paints of a widget.
struct PaintCounter : QObject {
    qint64 paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int senders = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    const int seconds = argc > 2 ? QByteArray(argv[2]).toInt() : 10;
    zz::ResetProgramState();
    zz::AppSettings = zz::AppSettingsRecord();
    zz::AppSettings.SoundEffects = false;
    BuddyList list;
    list.resize(240, 800);
    list.Start();
    list.show();
    for (int i = 0; i < senders; ++i)
        list.AddEvent(QStringLiteral("s%1").arg(i), QStringLiteral("s%1 PRIVMSG jane :hello number %1").arg(i));
    list.FlushLayout();
    // Settled: the burst's layout pass and its paint are behind us.
    zzbench::pumpUntil([] { return false; }, 1500);
    PaintCounter counter;
    list.Body->installEventFilter(&counter);
    int ticks = 0;
    QObject::connect(&list.Timer, &QTimer::timeout, [&] { ++ticks; });
    const qint64 paints = 0, rows = list.RowsPainted();
    const double cpu = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // An idle event loop, as the program's: only the timers wake it.
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double used = cpuSeconds() - cpu, wall = clock.nsecsElapsed() / 1e9;
    std::printf("blink (%s): %d waiting senders, %d rows placed: %.1f %% of a core over %.1f s; %d ticks, %.2f paints "
                "and %.1f rows drawn per tick\n",
                qgetenv("QT_QPA_PLATFORM").constData(), list.DynamicRows(), int(list.PlacedElements().size()),
                100.0 * used / wall, wall, ticks, ticks ? double(counter.paints - paints) / ticks : 0.0,
                ticks ? double(list.RowsPainted() - rows) / ticks : 0.0);
    return 0;
}
