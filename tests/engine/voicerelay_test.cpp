// Channel voice through the server's voice relay: a scripted chat server, a UDP relay and a voice player of
// the test's own on loopback, and a private PulseAudio server with a tone for capture. Encryption is checked
// with OpenSSL's AES-256-ECB, not with the program's own cipher.
#include "hexwire/fastsock.h"
#include "lumenfold/lumenfold.h"
#include "platform/keystate.h"
#include "tests/engine/probe.h"
#include "tests/support/answerer.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/netutil.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"
#include "voicewire/voicedatagram.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using voicewire::VoiceDatagram;
using zztest::FakeIrcServer;
using zztest::waitFor;

namespace {

const QByteArray kKey1 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
const QByteArray kKey2 = "f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f";
const QByteArray kTag("\x0a\x0b\x0c\x0d", 4);

QByteArray aes(bool encrypt, const QByteArray& hexKey, const QByteArray& data) {
    const QByteArray key = QByteArray::fromHex(hexKey);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                      nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out(data.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + m);
    return out;
}

// A chunk whose voice ends in zero bytes, as silence at the end of a chunk does.
QByteArray chunkEndingInZeros(char seed) {
    QByteArray c(325, '\0');
    for (int i = 0; i < 300; ++i)
        c[i] = char(seed + i * 7);
    return c;
}

// The main window's sounds, as far as the engine plays them.
class Sounds : public zz::services::MainWindow {
public:
    QStringList played;
    int16_t PlaySound(const QString& Filename, bool System) override {
        played << Filename + (System ? QStringLiteral(" system") : QString());
        return 0;
    }
};

// The engine signed on to a scripted server, with a relay and a voice player on loopback and the host's
// answers as the channel windows give them.
struct Voice {
    FakeIrcServer server;
    IRCChat chat;
    QUdpSocket relay;
    QUdpSocket player;
    Sounds sounds;
    // Per channel: key 1, key 2, key 1 current.
    std::map<QByteArray, std::tuple<QByteArray, QByteArray, bool>> keys;
    QSet<QByteArray> ignored;
    bool mayRecord = true;
    QStringList recording; // "channel nick T/F"

    Voice() {
        zz::ResetProgramState();
        zz::services::SetMainWindow(&sounds);
        QObject::connect(&chat, &IRCChat::SetKey, [this](QByteArray& ch, QByteArray& key, bool& first) {
            auto& k = keys[ch];
            (first ? std::get<0>(k) : std::get<1>(k)) = key;
            std::get<2>(k) = first;
        });
        QObject::connect(&chat, &IRCChat::GetKeys,
                         [this](QByteArray& ch, QByteArray& k1, QByteArray& k2, bool& current) {
                             const auto it = keys.find(ch);
                             if (it == keys.end()) return;
                             std::tie(k1, k2, current) = it->second;
                         });
        QObject::connect(&chat, &IRCChat::IsIgnored, [this](QByteArray&, QByteArray& nick, bool& isIgnored) {
            isIgnored = ignored.contains(nick);
        });
        QObject::connect(&chat, &IRCChat::CanRecord, [this](QByteArray&, bool& can) { can = mayRecord; });
        QObject::connect(&chat, &IRCChat::Recording, [this](QByteArray& ch, QByteArray& nick, bool& on) {
            recording << QString::fromLatin1(ch + ' ' + nick + ' ' + (on ? 'T' : 'F'));
        });
    }
    ~Voice() {
        zz::services::SetMainWindow(nullptr);
        platform::SetKeyStateForTests({});
        zz::AppSettings.PushToTalk = false;
    }

    ::testing::AssertionResult signOn() {
        server.useScript(zztest::varnelIrcScript());
        if (!server.listen()) return ::testing::AssertionFailure() << "no listening port";
        if (!relay.bind(QHostAddress::LocalHost, 0) || !player.bind(QHostAddress::LocalHost, 0))
            return ::testing::AssertionFailure() << "no UDP ports";
        chat.SetVoicePorts(zztest::freePort(), player.localPort());
        chat.setServer(QStringLiteral("127.0.0.1"));
        chat.setPort(server.port());
        chat.setNickname(QStringLiteral("jane"));
        chat.setUserID(QStringLiteral("jane"));
        chat.setRealName(QStringLiteral("Jane Doe"));
        chat.Connect();
        if (!waitFor([&] { return chat.Status() == 3; }, 5000)) return ::testing::AssertionFailure() << "not registered";
        zz::State().VoiceChannel = "#voice";
        return ::testing::AssertionSuccess();
    }

    void send(const QByteArray& line) { server.send(0, line); }

    // Sets up the relay and takes its first hello.
    std::optional<QNetworkDatagram> setUpRelay(const QByteArray& tag = "0A0B0C0D") {
        send(":irc.fake.test 883 jane " + QByteArray::number(relay.localPort()) + ' ' + tag);
        return nextAtRelay();
    }
    std::optional<QNetworkDatagram> nextAtRelay(int ms = 3000) { return next(relay, ms); }
    std::optional<QNetworkDatagram> nextAtPlayer(int ms = 3000) { return next(player, ms); }
    static std::optional<QNetworkDatagram> next(QUdpSocket& s, int ms) {
        if (!waitFor([&] { return s.hasPendingDatagrams(); }, ms)) return std::nullopt;
        return s.receiveDatagram();
    }

    // The relay's datagram to the engine, from the relay's own socket unless another is given.
    void fromRelay(const QByteArray& bytes, QUdpSocket* via = nullptr) {
        (via ? via : &relay)->writeDatagram(bytes, QHostAddress::LocalHost, quint16(chat.socket()->LocalPort()));
    }
};

std::optional<VoiceDatagram> read(const std::optional<QNetworkDatagram>& d) {
    if (!d) return std::nullopt;
    return voicewire::ReadVoicePacket(d->data());
}

// Qt's audio connects once per process: the first capture test starts the sound server for all.
zztest::PulseAudioServer& pulse() {
    static zztest::PulseAudioServer* server = [] {
        auto* p = new zztest::PulseAudioServer(zztest::PulseAudioServer::Source::Pipe);
        if (p->start()) p->startFeedingTone(440, 8000);
        return p;
    }();
    return *server;
}

} // namespace

// 883: a hello from the chat connection's address and port number, repeated by the keepalive; the voice tag
// of 8 digits is taken, one of 7 or 9 keeps the last.
TEST(VoiceRelay, SetUpGreetsTheRelayFromTheChatPortAndKeepsItAlive) {
    const int kept = IRCChat::timing().relayKeepaliveMs;
    IRCChat::timing().relayKeepaliveMs = 200;
    Voice v;
    IRCChat::timing().relayKeepaliveMs = kept;
    ASSERT_TRUE(v.signOn());
    const auto hello = v.setUpRelay();
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(hello->senderPort(), v.chat.socket()->LocalPort());
    EXPECT_EQ(hello->senderAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(IRCChatProbe::relayLocalHost(v.chat), v.chat.LocalIPAddress()) << "bound to the chat address only";
    const auto d = read(hello);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->type, 0);
    EXPECT_EQ(d->tag, kTag);
    EXPECT_EQ(d->source, QByteArray("jane"));
    EXPECT_EQ(d->target, v.chat.ServerName());
    // The keepalive, without a second 883.
    const auto again = read(v.nextAtRelay());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->type, 0);
    EXPECT_EQ(again->tag, kTag);

    // A second 883 moves the relay and sends its hello at once; a non-digit ends a pair's number.
    struct C {
        QByteArray tag, wanted;
    };
    const std::vector<C> cases = {
        {"1122334", kTag},
        {"112233445", kTag},
        {"1zz1Ab0c", QByteArray("\x01\x00\xab\x0c", 4)},
        {"7", QByteArray("\x01\x00\xab\x0c", 4)},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        v.relay.close();
        ASSERT_TRUE(v.relay.bind(QHostAddress::LocalHost, 0));
        const auto h = read(v.setUpRelay(c.tag));
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->tag, c.wanted);
    }
}

// Each chunk goes as one datagram under the current key: type 83 for key 1, 163 for key 2, plain 3 when the
// current key is empty; order ids count on; a key that is no 256-bit key loses the chunk.
TEST(VoiceRelay, ChunksAreSentUnderTheCurrentKeyWithOrderIdsCountingOn) {
    Voice v;
    ASSERT_TRUE(v.signOn());
    ASSERT_TRUE(v.setUpRelay().has_value());
    struct C {
        QByteArray line; // 884, or empty for none
        int type;
        QByteArray key; // for decrypting
    };
    const std::vector<C> cases = {
        {{}, 3, {}},
        {"+" + kKey1, 83, kKey1},
        {"-" + kKey2, 163, kKey2},
        {"+", 3, {}}, // key 1 current but empty: plain, though key 2 is there
        {"+" + kKey1, 83, kKey1},
    };
    int lastOrder = -1;
    char seed = 1;
    for (const C& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        if (!c.line.isEmpty()) {
            v.send(":irc.fake.test 884 jane #voice " + c.line);
            ASSERT_TRUE(waitFor([&] { return v.keys.count("#voice") > 0; }));
            const QByteArray wanted = c.line.mid(1);
            ASSERT_TRUE(waitFor([&] {
                const auto& k = v.keys["#voice"];
                return (c.line[0] == '+' ? std::get<0>(k) : std::get<1>(k)) == wanted;
            }));
        }
        const QByteArray chunk = chunkEndingInZeros(seed++);
        IRCChatProbe::sendVoiceChunk(v.chat, chunk);
        const auto d = read(v.nextAtRelay());
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->type, c.type);
        EXPECT_EQ(d->tag, kTag);
        EXPECT_TRUE(d->source.isEmpty());
        EXPECT_EQ(d->target, QByteArray("#voice"));
        if (lastOrder >= 0) EXPECT_EQ(d->orderId, (lastOrder + 1) % 256);
        lastOrder = d->orderId;
        if (c.type == 3) {
            EXPECT_EQ(d->data, chunk);
        } else {
            EXPECT_EQ(10 + 6 + d->data.size() + 1, 353);
            const QByteArray plain = aes(false, c.key, d->data);
            ASSERT_EQ(plain.size(), 336);
            EXPECT_EQ(plain.left(325), chunk);
            EXPECT_EQ(plain.mid(325), QByteArray(11, '\0'));
        }
    }
    EXPECT_EQ(v.recording.value(0), QStringLiteral("#voice jane T"));
    ASSERT_TRUE(waitFor([&] { return v.recording.last() == QStringLiteral("#voice jane F"); }, 3000));

    // A chunk puts the indicator's end off: the timer that comes due before it runs on instead of ending it.
    v.recording.clear();
    IRCChatProbe::sendVoiceChunk(v.chat, chunkEndingInZeros(5));
    const auto next = read(v.nextAtRelay());
    ASSERT_TRUE(next.has_value());
    lastOrder = next->orderId;
    IRCChatProbe::ownTalkTimerDue(v.chat);
    EXPECT_EQ(v.recording, QStringList{QStringLiteral("#voice jane T")});
    ASSERT_TRUE(waitFor([&] { return v.recording.last() == QStringLiteral("#voice jane F"); }, 3000));
    EXPECT_EQ(v.recording.size(), 2);

    // A key that is not 64 hexadecimal digits: nothing goes out, and the order id does not move.
    for (const QByteArray bad : {QByteArray("+abc"), QByteArray("+") + kKey1.left(62) + "zz",
                                 QByteArray("+") + kKey1 + "00"}) {
        SCOPED_TRACE(bad.toStdString());
        v.send(":irc.fake.test 884 jane #voice " + bad);
        ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == bad.mid(1); }));
        IRCChatProbe::sendVoiceChunk(v.chat, chunkEndingInZeros(9));
    }
    v.send(":irc.fake.test 884 jane #voice +" + kKey1);
    ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == kKey1; }));
    IRCChatProbe::sendVoiceChunk(v.chat, chunkEndingInZeros(9));
    const auto d = read(v.nextAtRelay());
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->orderId, (lastOrder + 1) % 256);
    EXPECT_FALSE(v.relay.hasPendingDatagrams());
}

// Voice from the relay reaches the player as plain voice: decrypted with the key its type names, the sender's
// order id, the own tag, and exactly the 325 bytes sent, zeros at their end included.
TEST(VoiceRelay, ReceivedVoiceGoesToThePlayerDecrypted) {
    Voice v;
    ASSERT_TRUE(v.signOn());
    ASSERT_TRUE(v.setUpRelay().has_value());
    v.send(":irc.fake.test 884 jane #voice -" + kKey2);
    v.send(":irc.fake.test 884 jane #voice +" + kKey1);
    ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == kKey1; }));
    const QByteArray chunk = chunkEndingInZeros(3);
    QByteArray filled = chunk + QByteArray(11, '\0');

    struct C {
        const char* name;
        QByteArray datagram;
        QByteArray wantedData;
        int wantedType;
    };
    const QByteArray plain3 = voicewire::BuildVoicePacket(3, 7, kTag, "alice", "#voice", chunk);
    const std::vector<C> cases = {
        {"key 1", voicewire::BuildVoicePacket(83, 41, kTag, "alice", "#voice", aes(true, kKey1, filled)), chunk, 3},
        {"key 2", voicewire::BuildVoicePacket(163, 255, kTag, "alice", "#voice", aes(true, kKey2, filled)), chunk, 3},
        {"plain", plain3, chunk, 3},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        v.fromRelay(c.datagram);
        const auto got = v.nextAtPlayer();
        ASSERT_TRUE(got.has_value());
        const auto d = read(got);
        ASSERT_TRUE(d.has_value());
        const auto sent = voicewire::ReadVoicePacket(c.datagram);
        EXPECT_EQ(d->type, c.wantedType);
        EXPECT_EQ(d->orderId, sent->orderId);
        EXPECT_EQ(d->tag, kTag);
        EXPECT_EQ(d->source, QByteArray("alice"));
        EXPECT_EQ(d->target, QByteArray("#voice"));
        EXPECT_EQ(d->data, c.wantedData);
    }
    EXPECT_TRUE(IRCChatProbe::voicePlayersStarted(v.chat));

    // A third key takes the place of the one not used last: voice under every key in force still decrypts.
    const QByteArray key3(64, 'c');
    v.send(":irc.fake.test 884 jane #voice +" + key3);
    ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == key3; }));
    for (const auto& [type, key] : std::vector<std::pair<int, QByteArray>>{
             {83, key3}, {163, kKey2}, {83, key3}, {163, kKey2}}) {
        SCOPED_TRACE(type);
        v.fromRelay(voicewire::BuildVoicePacket(type, 5, kTag, "alice", "#voice", aes(true, key, filled)));
        const auto d = read(v.nextAtPlayer());
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->type, 3);
        EXPECT_EQ(d->data, chunk);
    }

    // Without the key its type names, an encrypted datagram goes on exactly as received.
    const QByteArray other =
        voicewire::BuildVoicePacket(83, 9, kTag, "alice", "#other", aes(true, kKey1, filled));
    v.fromRelay(other);
    const auto got = v.nextAtPlayer();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->data(), other);
}

// Only the relay's voice for this connection is played: a wrong tag, an ignored member, another sender, a
// payload that is no whole number of blocks or a cut datagram goes nowhere, and no box opens.
TEST(VoiceRelay, DatagramsThatFailAnyCheckAreDroppedQuietly) {
    zztest::BoxAnswerer answerer;
    Voice v;
    ASSERT_TRUE(v.signOn());
    ASSERT_TRUE(v.setUpRelay().has_value());
    v.send(":irc.fake.test 884 jane #voice +" + kKey1);
    ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == kKey1; }));
    v.ignored.insert("mallory");
    v.keys["#short"] = {kKey1.left(62), {}, true}; // a key that is no 256-bit key
    QUdpSocket elsewhere;
    ASSERT_TRUE(elsewhere.bind(QHostAddress::LocalHost, 0));
    const QByteArray chunk = chunkEndingInZeros(5);
    const QByteArray enc = aes(true, kKey1, chunk + QByteArray(11, '\0'));
    const QByteArray good = voicewire::BuildVoicePacket(83, 1, kTag, "alice", "#voice", enc);
    QByteArray badCheck = good;
    badCheck[badCheck.size() - 1] = char(badCheck.back() + 1);

    struct C {
        const char* name;
        QByteArray datagram;
        QUdpSocket* via;
    };
    const std::vector<C> cases = {
        {"wrong tag", voicewire::BuildVoicePacket(83, 1, QByteArray("\x0a\x0b\x0c\x0e", 4), "alice", "#voice", enc),
         nullptr},
        {"ignored member", voicewire::BuildVoicePacket(83, 1, kTag, "mallory", "#voice", enc), nullptr},
        {"another sender", good, &elsewhere},
        {"short payload", voicewire::BuildVoicePacket(83, 1, kTag, "alice", "#voice", enc.left(20)), nullptr},
        {"no payload", voicewire::BuildVoicePacket(83, 1, kTag, "alice", "#voice", {}), nullptr},
        {"cut datagram", good.left(good.size() - 1), nullptr},
        {"key of 62 digits", voicewire::BuildVoicePacket(83, 1, kTag, "alice", "#short", enc), nullptr},
        {"check byte", badCheck, nullptr},
        {"header only", good.left(6), nullptr},
    };
    int marker = 100;
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        v.fromRelay(c.datagram, c.via);
        // The relay's next good datagram is the first that the player gets.
        v.fromRelay(voicewire::BuildVoicePacket(83, ++marker, kTag, "alice", "#voice", enc));
        const auto d = read(v.nextAtPlayer());
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->orderId, marker);
        EXPECT_EQ(d->data, chunk);
    }
    EXPECT_TRUE(answerer.boxes().isEmpty());
}

// Push-to-talk: while the configured keys are down, capture runs with the record sound once per press, and the
// relay gets the encrypted chunks; released, capture ends by itself and the own talk indicator goes off.
TEST(VoiceRelay, PushToTalkCapturesWhileTheKeysAreDown) {
    ASSERT_TRUE(pulse().isRunning()) << qPrintable(pulse().error());
    registerLumenfoldControls();
    Voice v;
    ASSERT_TRUE(v.signOn());
    ASSERT_TRUE(v.setUpRelay().has_value());
    v.send(":irc.fake.test 884 jane #voice +" + kKey1);
    ASSERT_TRUE(waitFor([&] { return std::get<0>(v.keys["#voice"]) == kKey1; }));
    zz::AppSettings.PushToTalk = true;
    zz::AppSettings.PushToTalkModifier = 162; // left Ctrl
    zz::AppSettings.PushToTalkKey = 65;       // A
    bool held = false;
    platform::SetKeyStateForTests([&](int vk) { return held && (vk == 162 || vk == 65); });

    QList<QByteArray> got;
    bool capturing = false;
    QObject::connect(&v.relay, &QUdpSocket::readyRead, [&] {
        while (v.relay.hasPendingDatagrams()) {
            got << v.relay.receiveDatagram().data();
            capturing = capturing || v.chat.Record();
        }
        if (got.size() >= 4) held = false;
    });
    held = true;
    ASSERT_TRUE(waitFor([&] { return got.size() >= 4 && !held && !v.chat.Record(); }, 15000));
    EXPECT_TRUE(capturing);
    EXPECT_EQ(v.sounds.played, QStringList{QStringLiteral("record_on.wav system")}) << "once per press";
    int order = -1;
    for (const QByteArray& bytes : got) {
        const auto d = voicewire::ReadVoicePacket(bytes);
        ASSERT_TRUE(d.has_value());
        ASSERT_EQ(bytes.size(), 353);
        EXPECT_EQ(d->type, 83);
        if (order >= 0) EXPECT_EQ(d->orderId, (order + 1) % 256);
        order = d->orderId;
        const QByteArray plain = aes(false, kKey1, d->data);
        EXPECT_EQ(plain.mid(325), QByteArray(11, '\0'));
        EXPECT_NE(plain.left(325), QByteArray(325, '\0')) << "the tone, not silence";
    }
    ASSERT_TRUE(waitFor([&] { return !v.recording.isEmpty() && v.recording.last() == QStringLiteral("#voice jane F"); }));
    EXPECT_TRUE(v.recording.contains(QStringLiteral("#voice jane T")));

    // Keys that are both none never start capture.
    zz::AppSettings.PushToTalkModifier = 0;
    zz::AppSettings.PushToTalkKey = 0;
    held = true;
    v.sounds.played.clear();
    QTimer polls;
    int ticks = 0;
    QObject::connect(&polls, &QTimer::timeout, [&] { ++ticks; });
    polls.start(100);
    waitFor([&] { return ticks >= 5; }, 3000);
    EXPECT_TRUE(v.sounds.played.isEmpty());
    EXPECT_FALSE(v.relay.hasPendingDatagrams());
}

// The record button: capture runs from the press until it is switched off, only where the host allows it; a
// capture that cannot reach the relay while signed off stops by itself.
TEST(VoiceRelay, RecordCapturesWhereAllowedAndStopsWhenSignedOff) {
    ASSERT_TRUE(pulse().isRunning()) << qPrintable(pulse().error());
    registerLumenfoldControls();
    Voice v;
    ASSERT_TRUE(v.signOn());
    ASSERT_TRUE(v.setUpRelay().has_value());

    v.mayRecord = false;
    v.chat.setRecord(true);
    EXPECT_FALSE(v.chat.Record());

    v.mayRecord = true;
    int chunks = 0;
    bool recordRead = false;
    QObject::connect(&v.relay, &QUdpSocket::readyRead, [&] {
        while (v.relay.hasPendingDatagrams()) {
            const auto d = voicewire::ReadVoicePacket(v.relay.receiveDatagram().data());
            if (d && d->type == 3) ++chunks;
        }
        recordRead = recordRead || v.chat.Record();
        if (chunks >= 2) v.chat.setRecord(false);
    });
    v.chat.setRecord(true); // returns once the handler above switched it off
    EXPECT_GE(chunks, 2);
    EXPECT_TRUE(recordRead);
    EXPECT_FALSE(v.chat.Record());
    QObject::disconnect(&v.relay, nullptr, nullptr, nullptr);

    // Signed off: the first chunk fails, and capture ends half a second later without being told.
    v.chat.Disconnect();
    bool safety = false;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        safety = true;
        v.chat.setRecord(false);
    });
    stopper.start(10000);
    v.chat.setRecord(true);
    EXPECT_FALSE(safety);
    EXPECT_FALSE(v.chat.Record());
}
