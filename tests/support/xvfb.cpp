#include "tests/support/xvfb.h"

#include <QStandardPaths>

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

XvfbDisplay::~XvfbDisplay() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

} // namespace zztest
