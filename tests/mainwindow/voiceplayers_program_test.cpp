// The real program with its voice players on the fixed loopback ports (so this program runs alone):
// a channel with voice starts four VoIP players, and they end with the program however it is ended,
// by the session's SIGTERM or by SIGKILL.
#include "tests/mainwindow/mainfixture.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

#include <signal.h>

using namespace zztest;

namespace {

// The VoIP children of a process, by their process ids.
QList<qint64> voipChildren(qint64 parent) {
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = stat.readAll();
        const qsizetype open = s.indexOf('('), close = s.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> rest = s.mid(close + 2).split(' ');
        if (s.mid(open + 1, close - open - 1) == "VoIP" && rest.size() > 1 && rest[1].toLongLong() == parent)
            out << pid;
    }
    return out;
}

bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return !(close > 0 && s.size() > close + 2 && s[close + 2] == 'Z');
}

class VoicePlayersProgramTest : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        for (qint64 pid : players)
            if (running(pid)) ::kill(pid_t(pid), SIGKILL);
        MainWindowTest::TearDown();
    }
    FakeIrcServer server;
    QProcess program;
    QList<qint64> players;
};

} // namespace

TEST_P(VoicePlayersProgramTest, NoPlayerOutlivesTheProgram) {
    server.useScript(plainScript());
    // The channel window asks for the modes: voice.
    server.addRule(exact("MODE #room"), {":{server} 324 {nick} #room +ntD"});
    ASSERT_TRUE(server.listen());
    SettingsList s = configured(server.port());
    s << QPair{QStringLiteral("Settings/Status"), QStringLiteral("A")};
    writeSettings(s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The players need no sound for this.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + QDir::homePath() + QStringLiteral("/none"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(buildDir() + QStringLiteral("/zuriziziz/zuriziziz"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(server.waitForClient(1, 20000));
    ASSERT_TRUE(waitFor([&] { return server.isRegistered(0); }, 20000)) << "no sign-on";
    // The server puts the user into a channel.
    const QByteArray me = server.nick(0);
    server.sendLines(0, {":" + me + "!" + me + "@127.0.0.1 JOIN :#room",
                         ":" + server.serverName() + " 353 " + me + " = #room :" + me,
                         ":" + server.serverName() + " 366 " + me + " #room :End of /NAMES list."});
    ASSERT_TRUE(server.expectLine(0, exact("MODE #room"), 20000));
    const qint64 pid = program.processId();
    ASSERT_TRUE(waitFor([&] { return voipChildren(pid).size() == 4; }, 20000))
        << "players: " << voipChildren(pid).size();
    players = voipChildren(pid);

    ::kill(pid_t(pid), GetParam());
    ASSERT_TRUE(program.waitForFinished(20000));
    // Left alone, a player would run on for ten seconds after its last keepalive.
    for (qint64 player : players)
        EXPECT_TRUE(waitFor([&] { return !running(player); }, 3000)) << "player " << player << " runs on";
}

INSTANTIATE_TEST_SUITE_P(Signals, VoicePlayersProgramTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == SIGTERM ? "SIGTERM" : "SIGKILL");
                         });
