#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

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
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace zztest
