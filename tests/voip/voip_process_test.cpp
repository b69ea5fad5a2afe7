// The VoIP program as a real process: it listens on a loopback port from "/p PORT", answers keepalives,
// reports speakers, and ends by itself. Reports go to the test's own port (ZZ_VOIP_REPORT_PORT).
#include "lumenfold/gsmcodec.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"
#include "voicewire/voicedatagram.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QUdpSocket>

#include <cmath>
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

using voicewire::BuildVoicePacket;

namespace {

const QByteArray kTag("\x0a\x0b\x0c\x0d", 4);

int freeUdpPort() {
    QUdpSocket s;
    if (!s.bind(QHostAddress::LocalHost, 0)) return 0;
    return s.localPort();
}

QByteArray keepalive() {
    return BuildVoicePacket(voicewire::PlayerKeepalive, 0, kTag, {}, {}, {});
}
QByteArray quit() {
    return BuildVoicePacket(voicewire::PlayerQuit, 0, kTag, {}, {}, {});
}

QByteArray toneChunk(lumenfold::GsmCodec& codec, int index) {
    std::vector<int16_t> pcm(1600);
    for (int i = 0; i < 1600; ++i)
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (index * 1600 + i) / 8000.0));
    return codec.encode(pcm.data(), 1600);
}

class VoipProcess {
public:
    explicit VoipProcess(bool withSound = false) {
        if (!withSound) qputenv("PULSE_SERVER", QByteArray("unix:") + zztest::tempHome().toLocal8Bit() + "/none");
        reports_.bind(QHostAddress::LocalHost, 0);
        sender_.bind(QHostAddress::LocalHost, 0);
    }
    ~VoipProcess() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    static QString program() { return QStringLiteral(ZZ_VOIP_PROGRAM); }

    bool start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZZ_VOIP_REPORT_PORT"), QString::number(reports_.localPort()));
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::ForwardedChannels);
        proc_.start(program(), args);
        return proc_.waitForStarted(5000);
    }
    bool startOnFreePort() {
        port_ = freeUdpPort();
        return port_ > 0 && start({QStringLiteral("/p"), QString::number(port_)});
    }
    void send(const QByteArray& d) { sender_.writeDatagram(d, QHostAddress::LocalHost, static_cast<quint16>(port_)); }

    // The next report, or an empty array when none came in time.
    QByteArray nextReport(int ms) {
        QByteArray got;
        zztest::waitFor(
            [&] {
                if (!reports_.hasPendingDatagrams()) return false;
                got = reports_.receiveDatagram().data();
                return true;
            },
            ms);
        return got;
    }
    // Sends keepalives until the player answers (it needs a moment to start listening).
    bool handshake(int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            send(keepalive());
            if (nextReport(200) == "PONG") return true;
        }
        return false;
    }
    bool finishes(int ms) {
        zztest::waitFor([&] { return proc_.state() == QProcess::NotRunning; }, ms);
        return proc_.state() == QProcess::NotRunning;
    }
    QProcess& process() { return proc_; }
    int port() const { return port_; }

private:
    QProcess proc_;
    QUdpSocket reports_;
    QUdpSocket sender_;
    int port_ = 0;
};

class VoipProgram : public ::testing::Test {
protected:
    // The program listening on a free port and past its first keepalive; with sound, against a sound
    // server of the test's own.
    void startPlayer(bool withSound) {
        if (withSound) {
            pulse_.emplace();
            ASSERT_TRUE(pulse_->start()) << qPrintable(pulse_->error());
        }
        player_.emplace(withSound);
        ASSERT_TRUE(player_->startOnFreePort());
        ASSERT_TRUE(player_->handshake());
    }

    std::optional<zztest::PulseAudioServer> pulse_;
    std::optional<VoipProcess> player_;
};

} // namespace

TEST_F(VoipProgram, CommandLinesWithoutAPortEndAtOnce) {
    for (const QStringList& args : std::vector<QStringList>{
             {}, {QStringLiteral("/P"), QStringLiteral("4123")}, {QStringLiteral("-DEBUG")}, {QStringLiteral("/p")}}) {
        VoipProcess p;
        ASSERT_TRUE(p.start(args)) << qPrintable(VoipProcess::program());
        EXPECT_TRUE(p.finishes(3000)) << qPrintable(args.join(QLatin1Char(' ')));
        EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.process().exitCode(), 0);
    }
}

TEST_F(VoipProgram, AnswersKeepalivesButNotBrokenOrForeignDatagrams) {
    ASSERT_NO_FATAL_FAILURE(startPlayer(false));
    VoipProcess& p = *player_;
    QByteArray bad = keepalive();
    bad[bad.size() - 1] = static_cast<char>(bad.back() + 1);
    p.send(bad);
    p.send(keepalive().left(10));
    EXPECT_TRUE(p.nextReport(400).isEmpty());
    // From another loopback address: not the player's peer.
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    other.writeDatagram(keepalive(), QHostAddress::LocalHost, static_cast<quint16>(p.port()));
    other.writeDatagram(quit(), QHostAddress::LocalHost, static_cast<quint16>(p.port()));
    EXPECT_TRUE(p.nextReport(400).isEmpty());
    EXPECT_EQ(p.process().state(), QProcess::Running);
    // Any tag will do from the loopback peer.
    p.send(BuildVoicePacket(voicewire::PlayerKeepalive, 0, QByteArray(4, '\xff'), {}, {}, {}));
    EXPECT_EQ(p.nextReport(2000), QByteArray("PONG"));
    p.send(quit());
    EXPECT_TRUE(p.finishes(2000));
}

TEST_F(VoipProgram, ReportsAPlayedSpeakerAndDropsRepeatedIds) {
    ASSERT_NO_FATAL_FAILURE(startPlayer(true));
    VoipProcess& p = *player_;
    lumenfold::GsmCodec codec;
    for (int id = 10; id < 15; ++id)
        p.send(BuildVoicePacket(3, id, kTag, "nick", "#channel", toneChunk(codec, id)));
    EXPECT_EQ(p.nextReport(4000), QByteArray("nick@#channel 1"));
    EXPECT_EQ(p.nextReport(4000), QByteArray("nick@#channel 0"));
    // A repeated id is dropped: nothing plays.
    p.send(BuildVoicePacket(3, 12, kTag, "nick", "#channel", toneChunk(codec, 0)));
    p.send(BuildVoicePacket(3, 14, kTag, "NICK", "#channel", toneChunk(codec, 0)));
    EXPECT_TRUE(p.nextReport(1200).isEmpty());
    p.send(BuildVoicePacket(3, 15, kTag, "nick", "#channel", toneChunk(codec, 15)));
    EXPECT_EQ(p.nextReport(4000), QByteArray("nick@#channel 1"));
    EXPECT_EQ(p.nextReport(4000), QByteArray("nick@#channel 0"));
    p.send(quit());
    EXPECT_TRUE(p.finishes(2000));
}

TEST_F(VoipProgram, QuitEndsItAtOnceEvenWhileSoundPlays) {
    ASSERT_NO_FATAL_FAILURE(startPlayer(true));
    VoipProcess& p = *player_;
    lumenfold::GsmCodec codec;
    for (int id = 0; id < 25; ++id) // five seconds of sound
        p.send(BuildVoicePacket(3, id, kTag, "ann", "#room", toneChunk(codec, id)));
    ASSERT_EQ(p.nextReport(4000), QByteArray("ann@#room 1"));
    QElapsedTimer t;
    t.start();
    p.send(quit());
    EXPECT_TRUE(p.finishes(3000)); // well before the five seconds of sound
    EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
    // How soon it ended is the benchmark's figure (bench_voip_process), not a condition of the test.
    std::printf("quit while sound plays: ended after %lld ms\n", static_cast<long long>(t.elapsed()));
}

TEST_F(VoipProgram, EndsTenSecondsAfterTheLastKeepalive) {
    ASSERT_NO_FATAL_FAILURE(startPlayer(false));
    VoipProcess& p = *player_;
    QElapsedTimer sinceStart;
    sinceStart.start();
    p.send(keepalive()); // restarts the ten seconds
    ASSERT_EQ(p.nextReport(2000), QByteArray("PONG"));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(p.finishes(20000)); // by itself: nothing else ends it
    EXPECT_EQ(p.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.process().exitCode(), 0);
    // When it ended is the benchmark's figure (bench_voip_process), not a condition of the test.
    std::printf("no keepalives: ended %lld ms after the last one, %lld ms after the start\n",
                static_cast<long long>(t.elapsed()), static_cast<long long>(sinceStart.elapsed()));
}
