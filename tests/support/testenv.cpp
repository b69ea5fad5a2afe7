#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace zztest {

QString sourceDir() { return qEnvironmentVariable("ZZ_SOURCE_DIR", QStringLiteral(ZZ_SOURCE_DIR_DEFAULT)); }
QString buildDir() { return qEnvironmentVariable("ZZ_BUILD_DIR", QStringLiteral(ZZ_BUILD_DIR_DEFAULT)); }
QString tempHome() { return qEnvironmentVariable("HOME"); }

bool waitForImpl(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace zztest
