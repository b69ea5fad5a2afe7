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

#include <QFile>
#include <QHash>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSet>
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

// The UDP ports bound on 127.0.0.1, from the kernel's table.
QSet<quint16> boundLoopbackUdpPorts() {
    QSet<quint16> out;
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || !fields[1].startsWith("0100007F:")) continue;
        bool ok = false;
        const uint port = fields[1].mid(9).toUInt(&ok, 16);
        if (ok) out.insert(quint16(port));
    }
    return out;
}

class Peer {
public:
    bool start(quint16 serverPort, const QByteArray& nick) {
        nick_ = nick;
        firstPlayerPort_ = freeUdpPorts(4);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(ZZ_VOICE_PEER),
                    {QString::number(serverPort), QString::fromLatin1(nick), QString::number(freeUdpPorts()),
                     QString::number(firstPlayerPort_), QStringLiteral(ZZ_VOIP_PROGRAM)});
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
    bool playersListen() const {
        const QSet<quint16> bound = boundLoopbackUdpPorts();
        for (int i = 0; i < 4; ++i)
            if (!bound.contains(quint16(firstPlayerPort_ + i))) return false;
        return true;
    }

private:
    QProcess proc_;
    QByteArray nick_;
    quint16 firstPlayerPort_ = 0;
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
    // Bob's four players (started by the voice mode) listen before ann talks: voice that reaches a player
    // still starting is lost, and a steady tone joined in its middle decodes to near silence.
    ASSERT_TRUE(waitFor([&] { return bob.playersListen(); }, 20000));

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
