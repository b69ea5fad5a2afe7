/*
 * Drives a headless weechat as a peer: commands go in as lines through a FIFO in its private home,
 * and what it did is read back from the log files it writes there. start() sets up that home and
 * counts weechat as ready once the FIFO exists; connect() and join() then write commands and poll
 * the logs until weechat's own output shows the result. The FIFO path and the log paths both hang
 * from home_, so nothing can be sent before start() has set it. The first command opens the two
 * descriptors, and they stay open until closeFifo().
 */
#include "tests/support/weechat.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zztest {

::testing::AssertionResult WeechatClient::start() {
    return launch([this](TempDir& dir, Launch& l, QString*) {
        // command() opens the FIFO only while fifoWrite_ is negative, so descriptors left from an
        // earlier run would keep pointing at the old pipe.
        closeFifo();
        home_ = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(home_);
        QDir().mkpath(downloadDir());
        const QString fifo = home_ + QStringLiteral("/fifo");
        // The flush delay of 0 puts each line into the log file at once, which the polling below
        // depends on.
        const QStringList settings = {
            QStringLiteral("/set fifo.file.path %1").arg(fifo),
            QStringLiteral("/set logger.file.flush_delay 0"),
            QStringLiteral("/set irc.server_default.autoreconnect off"),
            // weechat spaces out its own lines by 2 s by default.
            QStringLiteral("/set irc.server_default.anti_flood_prio_high 0"),
            QStringLiteral("/set irc.server_default.anti_flood_prio_low 0"),
            QStringLiteral("/set xfer.file.auto_accept_files on"),
            QStringLiteral("/set xfer.file.auto_accept_chats on"),
            QStringLiteral("/set xfer.file.download_path %1").arg(downloadDir()),
            QStringLiteral("/set xfer.file.use_nick_in_filename off"),
        };
        l.args = {QStringLiteral("--dir"), home_, QStringLiteral("-r"), settings.join(QLatin1Char(';'))};
        // The path is captured by value, so the check does not lean on a local of this function. A
        // plain file under that name does not count as ready.
        l.ready = [fifo] {
            struct stat st {};
            return ::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
        };
        return true;
    });
}

void WeechatClient::stop() {
    if (isRunning()) {
        // The descriptors are closed last because this call may still need or open them. Its
        // result is not needed: stopProcess() follows either way.
        core("/quit");
        waitFor([this] { return !isRunning(); }, 1000);
    }
    stopProcess();
    closeFifo();
}

QString WeechatClient::downloadDir() const {
    return dir() + QStringLiteral("/downloads");
}

bool WeechatClient::command(const QByteArray& buffer, const QByteArray& text) {
    // A newline would end the FIFO line early and turn the rest into a second command.
    if (home_.isEmpty() || text.contains('\n')) return false;
    // weechat closes and reopens the FIFO whenever its last writer goes: a writer opened per line would
    // find no reader in that gap, or write into a pipe that is dropped with its old reader. Both ends stay
    // open here instead, so weechat never sees the end, and a line written before weechat reads waits in
    // the pipe.
    if (fifoWrite_ < 0) {
        const QByteArray path = QFile::encodeName(home_ + QStringLiteral("/fifo"));
        // The read end has to come first: a non-blocking open for writing fails with ENXIO while a
        // FIFO has no reader.
        fifoRead_ = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifoRead_ < 0) return false;
        fifoWrite_ = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifoWrite_ < 0) {
            closeFifo();
            return false;
        }
    }
    const QByteArray line = buffer + " *" + text + "\n";
    return ::write(fifoWrite_, line.constData(), size_t(line.size())) == line.size();
}

void WeechatClient::closeFifo() {
    for (int* fd : {&fifoWrite_, &fifoRead_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

QList<QByteArray> WeechatClient::logLines(const QByteArray& buffer) const {
    // The logger lower-cases file names.
    QFile f(home_ + QStringLiteral("/logs/") + QString::fromLatin1(buffer.toLower()) + QStringLiteral(".weechatlog"));
    // A log that does not exist yet reads as no lines, so callers can poll before weechat has
    // created it.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray pending;
    QList<QByteArray> lines = splitLines(pending, f.readAll());
    return lines;
}

::testing::AssertionResult WeechatClient::expectLog(const QByteArray& buffer, const LineMatch& m, int timeoutMs) const {
    const bool ok = waitFor(
        [&] {
            // Each look reads the whole log, so a line logged before this call matches too.
            for (const QByteArray& l : logLines(buffer))
                if (m.matches(l)) return true;
            return false;
        },
        timeoutMs);
    if (ok) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "weechat logged no " << qPrintable(m.describe()) << " in " << buffer.constData() << " within " << timeoutMs
      << " ms; it logged:";
    for (const QByteArray& l : logLines(buffer))
        r << "\n  " << l.constData();
    return r;
}

::testing::AssertionResult WeechatClient::connect(const QByteArray& server, quint16 port, const QByteArray& nick,
                                                  bool tls, int timeoutMs) {
    // weechat 3.8 spells TLS as -ssl.
    const QByteArray add = "/server add " + server + " 127.0.0.1/" + QByteArray::number(port) +
                           (tls ? " -ssl -ssl_verify=off" : " -notls") + " -nicks=" + nick + " -username=" + nick;
    // Success here only means that the pipe took the lines; the welcome in the server's log proves
    // the connection.
    if (!core(add) || !core("/connect " + server))
        return ::testing::AssertionFailure() << "cannot write to weechat's FIFO";
    return expectLog(serverBuffer(server), regex(QStringLiteral("Welcome to ")), timeoutMs);
}

::testing::AssertionResult WeechatClient::join(const QByteArray& server, const QByteArray& channel, int timeoutMs) {
    if (!command(serverBuffer(server), "/join " + channel))
        return ::testing::AssertionFailure() << "cannot write to weechat's FIFO";
    const bool ok = waitFor(
        [&] {
            // The sign of a join is that the log file exists, whatever it holds, so a repeated
            // join in the same home returns at once. "#Lobby" on "srv" is looked up as
            // irc.srv.#lobby.weechatlog.
            return QFileInfo::exists(home_ + QStringLiteral("/logs/") +
                                     QString::fromLatin1(channelBuffer(server, channel).toLower()) +
                                     QStringLiteral(".weechatlog"));
        },
        timeoutMs);
    if (!ok)
        return ::testing::AssertionFailure()
               << "weechat did not join " << channel.constData() << " within " << timeoutMs << " ms";
    return ::testing::AssertionSuccess();
}

} // namespace zztest
