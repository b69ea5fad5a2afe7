#include "tests/support/irssi.h"

#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zztest {

namespace {

bool runTmux(const QString& socket, const QStringList& args) {
    QProcess p;
    p.start(findProgram(QStringLiteral("tmux")), QStringList{QStringLiteral("-L"), socket} + args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

::testing::AssertionResult IrssiClient::start(quint16 port, const QByteArray& nick, int timeoutMs) {
    for (const char* program : {"tmux", "irssi"})
        if (findProgram(QString::fromLatin1(program)).isEmpty())
            return ::testing::AssertionFailure() << program << " is not installed (packages tmux, irssi)";
    dir_ = std::make_unique<TempDir>(QStringLiteral("irssi"));
    socket_ = QStringLiteral("zz-irssi-%1-%2").arg(QCoreApplication::applicationPid()).arg(port);
    const QString home = dir_->filePath(QStringLiteral("home"));
    const QByteArray startup = "/set nick " + nick + "\n/set user_name " + nick + "\n/set real_name " + nick +
                               "\n/set dcc_autochat_masks *\n/log open " + QFile::encodeName(dir_->filePath(QStringLiteral("all.log"))) +
                               "\n/connect 127.0.0.1 " + QByteArray::number(port) + "\n";
    QDir().mkpath(home);
    if (!dir_->writeFile(QStringLiteral("home/startup"), startup))
        return ::testing::AssertionFailure() << "cannot write irssi's startup file";
    ScopedProcess::Options o;
    o.logFile = dir_->filePath(QStringLiteral("tmux.log"));
    o.cleanup = {findProgram(QStringLiteral("tmux")), QStringLiteral("-L"), socket_, QStringLiteral("kill-server")};
    if (!tmux_.start(QStringLiteral("tmux"), {QStringLiteral("-D"), QStringLiteral("-L"), socket_, QStringLiteral("-f"),
                                              QStringLiteral("/dev/null")},
                     o))
        return ::testing::AssertionFailure() << "cannot start tmux: " << tmux_.errorString().toStdString();
    const bool up = waitFor(
        [&] {
            return runTmux(socket_, {QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"),
                                     QStringLiteral("160"), QStringLiteral("-y"), QStringLiteral("40"),
                                     findProgram(QStringLiteral("irssi")) + QStringLiteral(" --home=") + home});
        },
        3000);
    if (!up) return ::testing::AssertionFailure() << "tmux would not start irssi";
    return expectLog(contains("Welcome"), timeoutMs);
}

void IrssiClient::stop() {
    if (!socket_.isEmpty() && tmux_.isRunning()) runTmux(socket_, {QStringLiteral("kill-server")});
    tmux_.stop();
}

bool IrssiClient::type(const QByteArray& line) {
    return runTmux(socket_, {QStringLiteral("send-keys"), QStringLiteral("-l"), QString::fromUtf8(line)}) &&
           runTmux(socket_, {QStringLiteral("send-keys"), QStringLiteral("Enter")});
}

QList<QByteArray> IrssiClient::logLines() const {
    if (!dir_) return {};
    return readWholeFile(dir_->filePath(QStringLiteral("all.log"))).split('\n');
}

::testing::AssertionResult IrssiClient::expectLog(const LineMatch& m, int timeoutMs) const {
    const bool ok = waitFor(
        [&] {
            for (const QByteArray& l : logLines())
                if (m.matches(l)) return true;
            return false;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "irssi never logged " << m.describe().toStdString() << "; its log:\n";
    for (const QByteArray& l : logLines())
        failure << l.constData() << "\n";
    return failure;
}

} // namespace zztest
