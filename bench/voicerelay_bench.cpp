// Channel voice through the relay: the receive path (checks, decryption, re-packing, the player socket) and the
// send path (encryption, building, the relay socket) per datagram on one core, and the latency of one chunk from
// capture to the relay on a private PulseAudio server fed with a tone.
#include "lumenfold/lumenfold.h"
#include "tests/engine/probe.h"
#include "tests/support/pulseaudio.h"
#include "voicewire/voicedatagram.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

namespace {

const QByteArray kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const QByteArray kTag("\x0a\x0b\x0c\x0d", 4);

QByteArray encrypt(const QByteArray& data) {
    const QByteArray key = QByteArray::fromHex(kKey);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out(data.size() + 16, '\0');
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n);
    return out;
}

void drainSocket(QUdpSocket& s) {
    while (s.hasPendingDatagrams())
        s.receiveDatagram();
}

// An engine with its relay set up on loopback and the host's keys for #voice; the relay and a player are
// sockets of the benchmark's own.
struct Rig {
    IRCChat chat;
    QUdpSocket relay;
    QUdpSocket player;
    Rig() {
        zz::ResetProgramState();
        relay.bind(QHostAddress::LocalHost, 0);
        player.bind(QHostAddress::LocalHost, 0);
        QUdpSocket spare;
        spare.bind(QHostAddress::LocalHost, 0);
        const quint16 report = spare.localPort();
        spare.close();
        chat.SetVoicePorts(report, player.localPort());
        chat.setServer(QStringLiteral("127.0.0.1"));
        IRCChatProbe::setStatus(chat, 3);
        IRCChatProbe::setMyNickname(chat, "me");
        IRCChatProbe::newVoiceCipher(chat);
        IRCChatProbe::take(chat, ":srv 883 me " + QByteArray::number(relay.localPort()) + " 0A0B0C0D\r\n");
        QObject::connect(&chat, &IRCChat::GetKeys, [](QByteArray&, QByteArray& k1, QByteArray&, bool& current) {
            k1 = kKey;
            current = true;
        });
        QObject::connect(&chat, &IRCChat::CanRecord, [](QByteArray&, bool& can) { can = true; });
        zz::State().VoiceChannel = "#voice";
    }
};

// Every 256 datagrams the receiving socket is emptied, outside the timing, so the kernel keeps taking them;
// that is the receiver's work, not the path's.
void drainNowAndThen(benchmark::State& state, int64_t& n, QUdpSocket& s) {
    if (++n % 256 != 0) return;
    state.PauseTiming();
    drainSocket(s);
    state.ResumeTiming();
}

void BM_ReceivePath(benchmark::State& state) {
    Rig rig;
    QByteArray chunk(325, '\0');
    for (int i = 0; i < 325; ++i)
        chunk[i] = char(i * 13);
    const QByteArray datagram =
        voicewire::BuildVoicePacket(83, 1, kTag, "alice", "#voice", encrypt(chunk + QByteArray(11, '\0')));
    const QString from = QStringLiteral("127.0.0.1");
    const int port = rig.relay.localPort();
    int64_t n = 0;
    for (auto _ : state) {
        IRCChatProbe::relayDatagram(rig.chat, datagram, from, port);
        drainNowAndThen(state, n, rig.player);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["datagrams_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceivePath)->MinTime(2.0);

void BM_SendPath(benchmark::State& state) {
    Rig rig;
    QByteArray chunk(325, '\0');
    for (int i = 0; i < 325; ++i)
        chunk[i] = char(i * 7);
    int64_t n = 0;
    for (auto _ : state) {
        IRCChatProbe::sendVoiceChunk(rig.chat, chunk);
        drainNowAndThen(state, n, rig.relay);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["datagrams_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendPath)->MinTime(2.0);

// For scale: the kernel's share alone, one plain 342-byte datagram written to a loopback socket.
void BM_LoopbackSendReference(benchmark::State& state) {
    QUdpSocket from, to;
    from.bind(QHostAddress::LocalHost, 0);
    to.bind(QHostAddress::LocalHost, 0);
    const QByteArray bytes(342, 'x');
    int64_t n = 0;
    for (auto _ : state) {
        from.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), to.localPort());
        drainNowAndThen(state, n, to);
    }
    state.counters["datagrams_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopbackSendReference)->MinTime(2.0);

// One chunk from the capture control's hand-over to the relay's socket ("handover_to_relay_ms"), and from the
// start of capture to the first datagram at the relay less the chunk's own 200 ms ("beyond_chunk_ms", which
// includes the sound server's start and the control's 100 ms hand-over poll).
void BM_CaptureToRelay(benchmark::State& state) {
    static zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::Pipe);
    if (!pulse.isRunning() && (!pulse.start() || !pulse.startFeedingTone(440, 8000))) {
        state.SkipWithError("no sound server");
        return;
    }
    registerLumenfoldControls();
    Rig rig;
    double handover = 0, beyond = 0;
    for (auto _ : state) {
        drainSocket(rig.relay);
        QElapsedTimer clock;
        qint64 packetAt = -1, arrivedAt = -1;
        bool connected = false;
        QMetaObject::Connection relayConn = QObject::connect(&rig.relay, &QUdpSocket::readyRead, [&] {
            if (arrivedAt < 0) arrivedAt = clock.nsecsElapsed();
            rig.chat.setRecord(false);
        });
        // The capture control exists once recording began: its hand-over is timed from a timer inside the call.
        QTimer hook;
        QObject::connect(&hook, &QTimer::timeout, [&] {
            if (connected) return;
            for (QWidget* w : QApplication::allWidgets()) {
                if (auto* lf = qobject_cast<lumenfold::Lumenfold*>(w)) {
                    QObject::connect(lf, &lumenfold::Lumenfold::SendPacket, &hook,
                                     [&](const QByteArray&) {
                                         if (packetAt < 0) packetAt = clock.nsecsElapsed();
                                     });
                    connected = true;
                }
            }
        });
        hook.start(1);
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, [&] { rig.chat.setRecord(false); });
        stopper.start(5000);
        clock.start();
        rig.chat.setRecord(true);
        QObject::disconnect(relayConn);
        if (arrivedAt < 0 || packetAt < 0) {
            state.SkipWithError("no chunk reached the relay");
            return;
        }
        handover += (arrivedAt - packetAt) / 1e6;
        beyond += arrivedAt / 1e6 - 200.0;
        state.SetIterationTime(arrivedAt / 1e9);
    }
    const double it = double(state.iterations());
    state.counters["handover_to_relay_ms"] = handover / it;
    state.counters["beyond_chunk_ms"] = beyond / it;
}
BENCHMARK(BM_CaptureToRelay)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
