// Channel voice from end to end: two members of a voice channel, each an engine in a process of its own,
// on the scripted server; the test's relay forwards each voice datagram to the other member with the
// speaker filled in, as the server's relay does. One member talks into a microphone that hears a tone;
// the other's players play it, and the tone comes out of its sound output.
#include "tests/lumenfold/soundcheck.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/netutil.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"

#include "voicewire/voicedatagram.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QProcess>
#include <QUdpSocket>

#include <memory>

#include <gtest/gtest.h>

using namespace zztest;

namespace {

const QByteArray kTag("\x0a\x0b\x0c\x0d", 4);

// The server's voice relay: members say hello with their nickname; voice from one goes to the others,
// source set to the speaker.
class Relay {
public:
    Relay() {
        socket_.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { read(); });
    }
    quint16 port() const { return socket_.localPort(); }
    int members() const { return int(members_.size()); }
    int forwarded() const { return forwarded_; }

private:
    void read() {
        while (socket_.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket_.receiveDatagram();
            const auto v = voicewire::ReadVoicePacket(d.data(), kTag);
            if (!v) continue;
            const QString from = d.senderAddress().toString() + u':' + QString::number(d.senderPort());
            if (v->type == voicewire::VoiceRelayHello) {
                members_[from] = {v->source, d.senderAddress(), quint16(d.senderPort())};
                continue;
            }
            if (!members_.contains(from)) continue;
            const QByteArray out =
                voicewire::BuildVoicePacket(v->type, v->orderId, kTag, members_[from].nick, v->target, v->data);
            for (auto it = members_.cbegin(); it != members_.cend(); ++it) {
                if (it.key() == from) continue;
                socket_.writeDatagram(out, it->address, it->port);
                ++forwarded_;
            }
        }
    }
    struct Member {
        QByteArray nick;
        QHostAddress address;
        quint16 port = 0;
    };
    QUdpSocket socket_;
    QHash<QString, Member> members_;
    int forwarded_ = 0;
};

class Peer {
public:
    bool start(quint16 serverPort, const QByteArray& nick) {
        nick_ = nick;
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(ZZ_VOICE_PEER),
                    {QString::number(serverPort), QString::fromLatin1(nick), QString::number(freeUdpPorts()),
                     QString::number(freeUdpPorts(4)), QStringLiteral(ZZ_VOIP_PROGRAM)});
        return proc_.waitForStarted(10000);
    }
    ~Peer() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    // Waits for a line the peer prints.
    bool said(const QByteArray& line, int ms = 20000) {
        return waitFor(
            [&] {
                while (proc_.canReadLine())
                    lines_ << proc_.readLine().trimmed();
                return lines_.contains(line);
            },
            ms);
    }
    QByteArray nick() const { return nick_; }

private:
    QProcess proc_;
    QByteArray nick_;
    QList<QByteArray> lines_;
};

} // namespace

TEST(VoiceChannel, AToneOneMemberSaysIsHeardFromTheOthersPlayers) {
    PulseAudioServer pulse(PulseAudioServer::Source::Pipe);
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    ASSERT_TRUE(pulse.startFeedingTone(600, 9000));
    Relay relay;
    FakeIrcServer server;
    server.useScript(plainScript());
    // A channel with voice; joining it sets up the relay, as a voice server does at sign-on.
    server.addRule(exact("MODE #room"), {":{server} 324 {nick} #room +ntD"});
    server.setHandler([&](FakeIrcServer& s, int client, const QByteArray& line) {
        if (line.startsWith("JOIN "))
            s.send(client, ":" + s.serverName() + " 883 " + s.nick(client) + " " + QByteArray::number(relay.port()) +
                               " 0A0B0C0D");
        return false;
    });
    ASSERT_TRUE(server.listen());

    Peer ann, bob;
    ASSERT_TRUE(ann.start(server.port(), "ann"));
    ASSERT_TRUE(bob.start(server.port(), "bob"));
    ASSERT_TRUE(ann.said("JOINED"));
    ASSERT_TRUE(bob.said("JOINED"));
    ASSERT_TRUE(waitFor([&] { return relay.members() == 2; }, 10000)) << "hellos: " << relay.members();
    int annClient = -1;
    for (int i = 0; i < server.clientCount(); ++i)
        if (server.nick(i) == "ann") annClient = i;
    ASSERT_GE(annClient, 0);
    // Each member's four players (started by the voice mode) have reached the sound server.
    ASSERT_TRUE(waitFor(
        [&] {
            return pulse.pactl({QStringLiteral("list"), QStringLiteral("clients"), QStringLiteral("short")})
                       .count("VoIP") >= 8;
        },
        20000))
        << pulse.pactl({QStringLiteral("list"), QStringLiteral("clients"), QStringLiteral("short")}).constData();

    ASSERT_TRUE(pulse.startCapture());
    server.send(annClient, ":test!t@127.0.0.1 PRIVMSG ann :talk");
    ASSERT_TRUE(ann.said("TALKING 1"));
    // Bob's player reports ann's voice, which is then heard for a while.
    ASSERT_TRUE(bob.said("SPEAKING ann@#room 1")) << "forwarded: " << relay.forwarded();
    ASSERT_TRUE(waitFor([&] { return relay.forwarded() >= 10; }, 10000));
    server.send(annClient, ":test!t@127.0.0.1 PRIVMSG ann :stop");
    ASSERT_TRUE(bob.said("SPEAKING ann@#room 0"));
    const std::vector<int16_t> heard = soundcheck::toSamples(pulse.stopCapture());
    pulse.stopFeeding();

    ASSERT_GT(heard.size(), 8000u) << "less than a second of sound";
    EXPECT_GT(soundcheck::peak(heard), 1000) << "silence";
    EXPECT_GT(soundcheck::toneShare(heard, 600), 0.5);
    EXPECT_LT(soundcheck::toneShare(heard, 1000), 0.1);
}
