// The whole program, or another chat client, against a small fake server on loopback, measured the
// same way for each: run side by side with irssi and HexChat.
//
//   bench_peers joins <client> [count]   the client joins #big; then count (100,000) JOIN lines of
//                                        other users and a PING in one burst: seconds from the
//                                        first byte written to the client's PONG
//   bench_peers idle <client>            resident memory of the client 2 s after it joined #big
//   bench_peers start <client>           seconds from starting the client to its connection to the
//                                        server (after its first windows are shown)
//   bench_peers text <client> [count]    2 s after the join, count (100,000) lines of channel text
//                                        from 500 senders and a PING in one burst: the resident
//                                        memory before it and its peak while the burst is taken
//
// <client> is "zuriziziz" (this build's program, with its event sounds on and Debian's PulseAudio
// running a null sink for it), "irssi" (run under tmux) or "hexchat" (needs DISPLAY, an X server
// such as Xvfb that every user may reach; the program then uses it too). Each client runs with a home of its
// own, so nothing of the user's is read or changed.
#include "bench/benchsupport.h"
#include "platform/settingsstore.h"
#include "tests/support/pulseaudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using zzbench::pumpUntil;

double residentMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// One client connection: registration, the forced join, PINGs answered.
struct Server {
    QTcpServer listener;
    QTcpSocket* peer = nullptr;
    QByteArray nick, buffer;
    bool registered = false, userSeen = false;
    QList<QByteArray> pongs;

    void take() {
        buffer += peer->readAll();
        qsizetype at = 0, end;
        while ((end = buffer.indexOf('\n', at)) >= 0) {
            QByteArray line = buffer.mid(at, end - at).trimmed();
            at = end + 1;
            if (qEnvironmentVariableIsSet("ZZ_BENCH_TRACE")) std::fprintf(stderr, "<- %s\n", line.constData());
            const QByteArray word = line.split(' ').first().toUpper();
            if (word == "NICK") nick = line.mid(5).trimmed().replace(":", "");
            if (word == "USER") userSeen = true;
            if (word == "CAP" && line.toUpper().contains(" LS")) peer->write(":irc.bench CAP * LS :\r\n");
            // A plain server: the IRCX probe is a command before registration.
            if (word == "MODE" && line.toUpper().endsWith("ISIRCX"))
                peer->write(":irc.bench 451 * MODE :You have not registered\r\n");
            if (word == "PING") peer->write(":irc.bench PONG irc.bench " + line.mid(5) + "\r\n");
            if (word == "PONG") pongs << line;
            if (!registered && userSeen && !nick.isEmpty()) {
                registered = true;
                const QByteArray n = nick;
                peer->write(":irc.bench 001 " + n + " :Welcome to the bench " + n + "\r\n:irc.bench 002 " + n +
                            " :Your host is irc.bench\r\n:irc.bench 003 " + n + " :created today\r\n:irc.bench 004 " +
                            n + " irc.bench bench-1 iow ntklmov\r\n:irc.bench 005 " + n +
                            " CHANTYPES=# PREFIX=(ov)@+ NETWORK=Bench :are supported\r\n:irc.bench 375 " + n +
                            " :- motd\r\n:irc.bench 372 " + n + " :- hello\r\n:irc.bench 376 " + n +
                            " :End of MOTD command\r\n");
            }
        }
        buffer.remove(0, at);
    }
    void join() {
        peer->write(":" + nick + "!u@127.0.0.1 JOIN :#big\r\n:irc.bench 353 " + nick + " = #big :@" + nick +
                    "\r\n:irc.bench 366 " + nick + " #big :End of NAMES list.\r\n");
    }
};

QByteArray joinBurst(int count) {
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 48 + 32);
    for (int i = 0; i < count; ++i)
        bytes += ":user" + QByteArray::number(i) + "!u" + QByteArray::number(i) + "@host.example JOIN :#big\r\n";
    bytes += "PING :after-the-burst\r\n";
    return bytes;
}

QByteArray textBurst(int count) {
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 80 + 32);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i % 500);
        bytes += ":talker" + n + "!t" + n + "@host.example PRIVMSG #big :line " + QByteArray::number(i) +
                 " of the channel text, long enough to wrap now and then\r\n";
    }
    bytes += "PING :after-the-burst\r\n";
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_peers joins|idle|start|text zuriziziz|irssi|hexchat [count]\n");
        return 2;
    }
    const QByteArray mode = argv[1], client = argv[2];
    const int count = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;

    QTemporaryDir home;
    Server server;
    server.listener.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(server.listener.serverPort());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString d = home.filePath(QLatin1String(v));
        QDir().mkpath(d);
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QLatin1String(v), d);
    }

    std::unique_ptr<zztest::PulseAudioServer> pulse;
    QProcess process;
    qint64 pid = 0;
    QString tmuxSession;
    if (client == "zuriziziz") {
        // The program's data folder (its sounds) is this source tree's.
        QDir().mkpath(home.filePath(QStringLiteral("XDG_DATA_HOME")));
        QFile::link(QStringLiteral(ZZ_SOURCE_DIR "/data"), home.filePath(QStringLiteral("XDG_DATA_HOME/zuriziziz")));
        const QString settings = home.filePath(QStringLiteral("XDG_CONFIG_HOME/VarnelIRC/VarnelIRC Zuriziziz.conf"));
        QDir().mkpath(QFileInfo(settings).path());
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(platform::formatSettingsText({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                                              {QStringLiteral("General/Port"), port},
                                              {QStringLiteral("General/Nickname"), QStringLiteral("me")},
                                              {QStringLiteral("General/UserID"), QStringLiteral("me")},
                                              {QStringLiteral("General/IdentdServer"), QStringLiteral("0")},
                                              {QStringLiteral("Settings/Status"), QStringLiteral("A")},
                                              {QStringLiteral("Sound/SoundEffects"), QStringLiteral("1")}}));
        f.close();
        pulse = std::make_unique<zztest::PulseAudioServer>(zztest::PulseAudioServer::Source::None);
        if (!pulse->start()) {
            std::fprintf(stderr, "no PulseAudio: %s\n", qPrintable(pulse->error()));
            return 2;
        }
        env.insert(QStringLiteral("PULSE_SERVER"), pulse->serverAddress());
        if (env.value(QStringLiteral("DISPLAY")).isEmpty() && env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(ZZ_PROGRAM_PATH));
        // ZZ_BENCH_WRAP="env NAME=VALUE…": the program runs through a command that execs it (a profiler's preload).
        if (const QString wrap = qEnvironmentVariable("ZZ_BENCH_WRAP"); !wrap.isEmpty()) {
            QStringList words = QProcess::splitCommand(wrap);
            process.setProgram(words.takeFirst());
            process.setArguments(words << QStringLiteral(ZZ_PROGRAM_PATH));
        }
    } else if (client == "hexchat") {
        // HexChat stops at a box when run as root: it runs as nobody then, in a home open to it.
        const QString config = home.filePath(QStringLiteral("hexchat"));
        QDir().mkpath(config);
        QFile conf(config + QStringLiteral("/hexchat.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("gui_slist_skip = 1\nirc_nick1 = me\nirc_nick2 = me_\nirc_nick3 = me__\nirc_user_name = me\n");
        conf.close();
        QStringList args = {QStringLiteral("-d"), config, QStringLiteral("irc://127.0.0.1:") + port + QStringLiteral("/")};
        process.setProcessEnvironment(env);
        if (geteuid() == 0) {
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), home.path()});
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral("hexchat")} +
                   args;
            process.setProgram(QStringLiteral("setpriv"));
        } else {
            process.setProgram(QStringLiteral("hexchat"));
        }
        process.setArguments(args);
    } else if (client == "irssi") {
        tmuxSession = QStringLiteral("bench-irssi-") + port;
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral("tmux"));
        process.setArguments({QStringLiteral("new"), QStringLiteral("-d"), QStringLiteral("-s"), tmuxSession,
                              QStringLiteral("-x"), QStringLiteral("160"), QStringLiteral("-y"), QStringLiteral("40"),
                              QStringLiteral("irssi --home=") + home.filePath(QStringLiteral("irssi")) +
                                  QStringLiteral(" -c 127.0.0.1 -p ") + port + QStringLiteral(" -n me")});
    } else {
        std::fprintf(stderr, "unknown client %s\n", client.constData());
        return 2;
    }
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer started;
    started.start();
    process.start();
    const auto stop = [&] {
        if (!tmuxSession.isEmpty())
            QProcess::execute(QStringLiteral("tmux"), {QStringLiteral("kill-session"), QStringLiteral("-t"), tmuxSession});
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(3000);
        }
    };
    if (!pumpUntil([&] { return server.listener.hasPendingConnections(); }, 30000)) {
        std::fprintf(stderr, "%s did not connect\n", client.constData());
        stop();
        return 3;
    }
    if (mode == "start") {
        std::printf("start (%s): connected %.3f s after it was started\n", client.constData(),
                    started.nsecsElapsed() / 1e9);
        stop();
        return 0;
    }
    server.peer = server.listener.nextPendingConnection();
    QObject::connect(server.peer, &QTcpSocket::readyRead, [&] { server.take(); });
    server.take();
    if (!pumpUntil([&] { return server.registered; }, 30000)) {
        std::fprintf(stderr, "%s did not register\n", client.constData());
        stop();
        return 3;
    }
    pid = tmuxSession.isEmpty() ? process.processId() : 0;
    if (!tmuxSession.isEmpty()) {
        QProcess panes;
        panes.start(QStringLiteral("tmux"),
                    {QStringLiteral("list-panes"), QStringLiteral("-t"), tmuxSession, QStringLiteral("-F"),
                     QStringLiteral("#{pane_pid}")});
        panes.waitForFinished(5000);
        pid = panes.readAllStandardOutput().trimmed().toLongLong();
    }
    // Settled after sign-on (the client's own first queries), then the forced join.
    pumpUntil([] { return false; }, 1000);
    server.join();
    const QByteArray name = client;
    if (mode == "idle") {
        pumpUntil([] { return false; }, 2000);
        std::printf("idle (%s): resident %.1f MB 2 s after joining a channel\n", name.constData(), residentMb(pid));
        // ZZ_BENCH_SMAPS=file: where the memory is, mapping by mapping.
        if (const QString to = qEnvironmentVariable("ZZ_BENCH_SMAPS"); !to.isEmpty()) {
            QFile from(QStringLiteral("/proc/%1/smaps").arg(pid)), out(to);
            if (from.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(from.readAll());
        }
        // ZZ_BENCH_HOLD=seconds: the client stays that long after the figure, to be looked at.
        if (const int hold = qEnvironmentVariableIntValue("ZZ_BENCH_HOLD"); hold > 0) {
            std::printf("pid %lld\n", qlonglong(pid));
            std::fflush(stdout);
            pumpUntil([] { return false; }, hold * 1000);
        }
        stop();
        return 0;
    }
    const bool text = mode == "text";
    pumpUntil([] { return false; }, text ? 2000 : 1000);
    const double before = residentMb(pid);
    double peak = before;
    server.pongs.clear();
    QElapsedTimer clock;
    clock.start();
    const pid_t writer = zzbench::sendFromChild(int(server.peer->socketDescriptor()),
                                                [&] { return text ? textBurst(count) : joinBurst(count); });
    const bool done = pumpUntil(
        [&] {
            peak = std::max(peak, residentMb(pid));
            for (const QByteArray& p : std::as_const(server.pongs))
                if (p.contains("after-the-burst")) return true;
            return false;
        },
        300000);
    const double secs = clock.nsecsElapsed() / 1e9;
    const double mb = residentMb(pid);
    stop();
    waitpid(writer, nullptr, 0);
    if (!done) {
        std::printf("%s (%s): no answer to the PING within 300 s\n", mode.constData(), name.constData());
        return 1;
    }
    if (text) {
        std::printf("text (%s): %d lines answered in %.3f s = %.0f lines/s; resident %.1f MB before, peak %.1f MB "
                    "(+%.1f), %.1f MB after\n",
                    name.constData(), count, secs, count / secs, before, peak, peak - before, mb);
        return 0;
    }
    std::printf("joins (%s): %d JOIN lines answered in %.3f s = %.0f lines/s; resident %.1f MB after\n",
                name.constData(), count, secs, count / secs, mb);
    return 0;
}
