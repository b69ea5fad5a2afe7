/*
 * Starts a server program in a fresh folder and reports success once it owns all its ports and its
 * own readiness test passes. launch() drives the attempts, and launchOnce() makes one and sorts
 * the result into done, worth another try, or hopeless. The configure callback runs anew for each
 * attempt, so it can choose other ports and write its files into the new folder. The folder
 * outlives the process, which keeps the logs readable after a stop.
 */
#include "tests/support/peerfixture.h"

#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

namespace zztest {

namespace {

// A final newline counts as one more, empty line, so 30 lines of a finished log show 29 with text.
// A file that cannot be opened gives an empty string.
QString tail(const QString& path, int maxLines = 30) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    return lines.mid(qMax(0, int(lines.size()) - maxLines)).join(QLatin1Char('\n'));
}

} // namespace

// Keys are replaced one after the other, so a ${key} inside an inserted value is filled in too if
// its turn comes later. Unknown keys stay as they are.
QByteArray fill(QByteArray text, const QList<std::pair<QByteArray, QByteArray>>& values) {
    for (const auto& [key, value] : values)
        text.replace("${" + key + "}", value);
    return text;
}

bool PeerFixture::isRunning() {
    return proc_.isRunning();
}

QString PeerFixture::logText() const {
    if (!dir_) return QString();
    QString s = tail(dir_->filePath(QStringLiteral("output.log")), 100000);
    if (!ownLog_.isEmpty()) s += tail(dir_->filePath(ownLog_), 100000);
    return s;
}

::testing::AssertionResult
PeerFixture::launch(const std::function<bool(TempDir& dir, Launch& l, QString* error)>& configure) {
    // Must come before dir_ is replaced below, which deletes the old folder under a program still
    // using it.
    stopProcess();
    const QString program = findProgram(program_);
    if (program.isEmpty())
        return ::testing::AssertionFailure()
               << program_.toStdString() << " is not installed (see scripts/packages.txt)";
    QString error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        dir_ = std::make_unique<TempDir>(tag_, true);
        if (!dir_->isValid()) return ::testing::AssertionFailure() << "cannot make a temporary folder";
        Launch l;
        if (!configure(*dir_, l, &error))
            return ::testing::AssertionFailure() << program_.toStdString() << ": " << error.toStdString();
        const Outcome o = launchOnce(l, &error);
        if (o == Outcome::Ok) return ::testing::AssertionSuccess();
        // Read now, because the next attempt removes this folder together with its log.
        const QString log = tail(dir_->filePath(QStringLiteral("output.log"))) +
                            (ownLog_.isEmpty() ? QString() : QLatin1Char('\n') + tail(dir_->filePath(ownLog_)));
        stopProcess();
        if (o == Outcome::Fail || attempt == 2)
            return ::testing::AssertionFailure()
                   << program_.toStdString() << ": " << error.toStdString() << "\n--- its output:\n"
                   << log.toStdString();
    }
    return ::testing::AssertionFailure() << program_.toStdString() << ": " << error.toStdString();
}

PeerFixture::Outcome PeerFixture::launchOnce(const Launch& l, QString* error) {
    ScopedProcess::Options o;
    o.workDir = dir_->path();
    o.logFile = dir_->filePath(QStringLiteral("output.log"));
    o.env = l.env;
    o.cleanup = l.cleanup;
    QElapsedTimer t;
    t.start();
    if (!proc_.start(program_, l.args, o)) {
        *error = proc_.errorString();
        return Outcome::Fail;
    }
    QDeadlineTimer deadline(l.timeoutMs);
    for (;;) {
        bool all = true;
        // The program leads its own process group, so its pid also stands for its workers. With no
        // ports listed, only ready decides.
        for (quint16 p : l.ports) {
            if (isListeningBy(proc_.pid(), p)) continue;
            all = false;
            // 0 means that nobody listens yet and -1 that the owner cannot be seen. Neither proves
            // a conflict, so the wait goes on until the deadline.
            const pid_t other = listenerOf(p);
            // Checked again: it may have started listening between the two looks.
            if (other != 0 && other != -1 && !isListeningBy(proc_.pid(), p)) {
                *error = QStringLiteral("port %1 is taken by process %2").arg(p).arg(other);
                return Outcome::Retry;
            }
        }
        if (all && (!l.ready || l.ready())) {
            // Counts from before the process was created, so the time to fork and exec is
            // included.
            startMs_ = t.elapsed();
            return Outcome::Ok;
        }
        if (!proc_.isRunning()) {
            *error = QStringLiteral("exited with code %1 before listening").arg(proc_.exitCode());
            return Outcome::Retry;
        }
        if (deadline.hasExpired()) {
            *error = QStringLiteral("not listening within %1 ms").arg(l.timeoutMs);
            return Outcome::Fail;
        }
        waitForEvents(3);
    }
}

void PeerFixture::stopProcess() {
    proc_.stop(500);
}

} // namespace zztest
