#include "tests/support/testenv.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

namespace zztest {

QString sourceDir() {
    return qEnvironmentVariable("ZZ_SOURCE_DIR", QStringLiteral(ZZ_SOURCE_DIR_DEFAULT));
}
QString buildDir() {
    return qEnvironmentVariable("ZZ_BUILD_DIR", QStringLiteral(ZZ_BUILD_DIR_DEFAULT));
}
QString tempHome() {
    return qEnvironmentVariable("HOME");
}

QString homeFile(const char* name) {
    return tempHome() + QLatin1Char('/') + QLatin1String(name);
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readWholeFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

bool waitForImpl(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    if (!QAbstractEventDispatcher::instance()) {
        // No event loop in this thread: nothing but the condition itself can end the wait.
        while (!pred())
            if (deadline.hasExpired()) return pred();
        return true;
    }
    // Any event wakes the wait at once; a condition no event announces (a child's exit, another thread's
    // work, a file) is looked at again every few milliseconds, and the last wait ends with the deadline.
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        waitForEvents(int(qBound(qint64(1), deadline.remainingTime(), qint64(5))));
    }
    return true;
}

void waitForEvents(int maxMs) {
    if (!QAbstractEventDispatcher::instance()) return;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20); // what else is waiting, before looking again
}

bool waitForTicks(QTimer* timer, int ticks, int timeoutMs) {
    int seen = 0;
    const QMetaObject::Connection c = QObject::connect(timer, &QTimer::timeout, [&seen] { ++seen; });
    const bool ok = waitForImpl([&] { return seen >= ticks || !timer->isActive(); }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

} // namespace zztest
