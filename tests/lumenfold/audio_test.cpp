// Recording and playing on a real sound server: a private PulseAudio with a null sink (its monitor is
// recorded to hear what was played) and a pipe source fed with a known tone.
#include "lumenfold/gsmcodec.h"
#include "lumenfold/lumenfold.h"
#include "lumenfold/wavestream.h"
#include "tests/lumenfold/soundcheck.h"
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using lumenfold::GsmCodec;
using lumenfold::Lumenfold;
using zztest::homeFile;
using zztest::PulseAudioServer;
using namespace soundcheck;

namespace {

QByteArray gsmTone(double hz, int chunks) {
    GsmCodec enc;
    const auto pcm = tone(hz, 8000, chunks * 1600);
    return enc.encode(pcm.data(), chunks * 1600);
}

// The part of a recording between its first and last loud sample.
struct Event {
    QString speaker;
    bool playing;
    bool operator==(const Event& o) const { return speaker == o.speaker && playing == o.playing; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.speaker.toStdString() << (e.playing ? " 1" : " 0");
}

int firstVolume(const QByteArray& pactlOut) {
    const auto m = QRegularExpression(QStringLiteral("Volume:[^0-9]*(\\d+)")).match(QString::fromLatin1(pactlOut));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(LumenfoldAudio, RecordsTheMicrophoneIntoChunksThatSoxDecodesToTheTone) {
    PulseAudioServer pulse(PulseAudioServer::Source::Pipe);
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    ASSERT_TRUE(pulse.startFeedingTone(1000, 9000));
    Lumenfold lf;
    ASSERT_TRUE(lf.CanRecord());
    QList<QByteArray> chunks;
    QList<qint64> times;
    QElapsedTimer t;
    QObject::connect(&lf, &Lumenfold::SendPacket, [&](const QByteArray& d) {
        chunks << d;
        times << t.elapsed();
    });
    bool recordingSeen = false, canRecordSeen = true;
    QTimer::singleShot(1600, &lf, [&] {
        recordingSeen = lf.Record();
        canRecordSeen = lf.CanRecord();
        lf.setRecord(false);
    });
    QTimer::singleShot(8000, &lf, [&] { lf.setRecord(false); }); // bound, should the first stop be lost
    t.start();
    lf.setRecord(true);
    const qint64 returnedAfter = t.elapsed();
    EXPECT_TRUE(recordingSeen);
    EXPECT_FALSE(canRecordSeen);
    EXPECT_FALSE(lf.Record());
    // Nothing tells of the last chunk, which may follow on the next send tick: a bounded wait.
    zztest::waitFor([] { return false; }, 300);
    EXPECT_TRUE(lf.CanRecord());
    pulse.stopFeeding();

    // About five chunks a second, each exactly 325 bytes.
    ASSERT_GE(chunks.size(), 6);
    EXPECT_LE(chunks.size(), 10);
    for (const QByteArray& c : chunks)
        EXPECT_EQ(c.size(), 325);
    // How long the call lasted (the 1.6 s until the stop) and the time between chunks (about 200 ms) are the
    // benchmark's figures (bench_lumenfold_audio), not conditions of the test.
    const double perChunk = double(times.last() - times.first()) / (chunks.size() - 1);
    std::printf("recording returned after %lld ms, a chunk every %.0f ms\n", static_cast<long long>(returnedAfter),
                perChunk);

    QByteArray gsm;
    for (const QByteArray& c : chunks)
        gsm += c;
    QFile f(homeFile("rec.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav49File(gsm));
    f.close();
    QString err;
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {homeFile("rec.wav"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                     QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"), homeFile("rec.raw")},
                    &err))
        << qPrintable(err);
    QFile raw(homeFile("rec.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const auto pcm = toSamples(raw.readAll());
    ASSERT_EQ(pcm.size(), size_t(chunks.size()) * 1600);
    // The feed may start a little after the recording: judge the second half.
    const std::vector<int16_t> later(pcm.begin() + static_cast<long>(pcm.size() / 2), pcm.end());
    EXPECT_GT(toneShare(later, 1000), 0.6);
    EXPECT_LT(toneShare(later, 440), 0.05);
    EXPECT_GT(peak(later), 4000);
}

TEST(LumenfoldAudio, PlaysASoxMadeGsmFileAudiblyWithStartAndStopEvents) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    QString err;
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("gsm-full-rate"), homeFile("tone.wav"),
                     QStringLiteral("synth"), QStringLiteral("1.2"), QStringLiteral("sine"), QStringLiteral("440"),
                     QStringLiteral("vol"), QStringLiteral("0.5")},
                    &err))
        << qPrintable(err);
    QFile wav(homeFile("tone.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    int tag = 0;
    const QByteArray gsm = wavData(wav.readAll(), &tag);
    ASSERT_EQ(tag, 49);
    ASSERT_GE(gsm.size(), 6 * 325);

    ASSERT_TRUE(pulse.startCapture());
    Lumenfold lf;
    QList<Event> events;
    QObject::connect(&lf, &Lumenfold::Playback, [&](const QString& who, bool on) { events << Event{who, on}; });
    // Received in pieces that do not match chunk edges.
    for (qsizetype at = 0; at < 6 * 325; at += 100)
        lf.ReceivePacket(QStringLiteral("alice@#lobby"), gsm.mid(at, qMin<qsizetype>(100, 6 * 325 - at)));
    EXPECT_TRUE(zztest::waitFor([&] { return events.size() >= 2; }, 6000));
    // The end of the sound still travels from the sink to the recorder, which tells nothing of it.
    zztest::waitFor([] { return false; }, 300);
    const auto heard = loudPart(toSamples(pulse.stopCapture()));
    const QList<Event> want{{QStringLiteral("alice@#lobby"), true}, {QStringLiteral("alice@#lobby"), false}};
    EXPECT_EQ(events, want);
    EXPECT_GT(heard.size(), 8000u); // most of the 1.2 s
    EXPECT_GT(peak(heard), 3000);
    EXPECT_GT(toneShare(heard, 440), 0.6);
}

TEST(LumenfoldAudio, SpeakersPlayOneAfterAnotherAndRecordingWaitsMeanwhile) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    Lumenfold lf;
    QList<Event> events;
    bool recordAnswered = true, canRecordWhilePlaying = true;
    qint64 recordTook = -1;
    QObject::connect(&lf, &Lumenfold::Playback, [&](const QString& who, bool on) {
        events << Event{who, on};
        if (events.size() == 1) {
            canRecordWhilePlaying = lf.CanRecord();
            QElapsedTimer t;
            t.start();
            lf.setRecord(true); // busy: returns at once
            recordTook = t.elapsed();
            recordAnswered = lf.Record();
        }
    });
    lf.ReceivePacket(QStringLiteral("ann"), gsmTone(440, 2));
    lf.ReceivePacket(QStringLiteral("ben"), gsmTone(660, 2));
    EXPECT_TRUE(zztest::waitFor([&] { return events.size() >= 4; }, 6000));
    const QList<Event> want{{QStringLiteral("ann"), true},
                            {QStringLiteral("ann"), false},
                            {QStringLiteral("ben"), true},
                            {QStringLiteral("ben"), false}};
    EXPECT_EQ(events, want);
    EXPECT_FALSE(canRecordWhilePlaying);
    EXPECT_FALSE(recordAnswered);
    EXPECT_GE(recordTook, 0);
    // How soon it returned is the benchmark's figure (bench_lumenfold_audio), not a condition of the test.
    std::printf("a recording asked for while playing returned after %lld ms\n", static_cast<long long>(recordTook));
    EXPECT_TRUE(lf.CanRecord());
}

TEST(LumenfoldAudio, ClearedSpeakersStillPlayTheirQueuedSoundWithoutEvents) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    Lumenfold lf;
    QList<Event> events;
    QObject::connect(&lf, &Lumenfold::Playback, [&](const QString& who, bool on) { events << Event{who, on}; });
    lf.ReceivePacket(QStringLiteral("bob"), gsmTone(440, 2));
    lf.ClearBuffers();
    EXPECT_EQ(lf.SpeakerCount(), 0);
    const auto* ws = lf.waveStream();
    EXPECT_TRUE(
        zztest::waitFor([&] { return ws->QueuedChunks(1) == 0 && ws->PlayQueue().isEmpty() && !ws->Playing; }, 4000));
    EXPECT_TRUE(events.isEmpty());
    lf.ReceivePacket(QStringLiteral("bob"), gsmTone(440, 1));
    ASSERT_NE(lf.GetUserBuffer(QStringLiteral("bob")), nullptr);
    EXPECT_EQ(lf.GetUserBuffer(QStringLiteral("bob"))->Stream, 2);
    EXPECT_TRUE(zztest::waitFor([&] { return events.size() >= 2; }, 4000));
}

TEST(LumenfoldAudio, EmptyRingOpensAndClosesTheOutputAndReportsFailure) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    lumenfold::WaveStream w;
    w.InitACMCodec(49, 0.2f);
    const int s = w.AddStream();
    w.Playing = true;
    EXPECT_FALSE(w.PlayWave(s));
    EXPECT_TRUE(w.PlayDeviceFree);
}

TEST(LumenfoldAudio, FailedRecordingStaysOnUntilSwitchedOffThenQueuedSpeechPlays) {
    PulseAudioServer pulse(PulseAudioServer::Source::None);
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    Lumenfold lf;
    QList<Event> events;
    QObject::connect(&lf, &Lumenfold::Playback, [&](const QString& who, bool on) { events << Event{who, on}; });
    // A bound only: a call that returns at once never lets it fire.
    bool stoppedByTimer = false;
    QTimer::singleShot(3000, &lf, [&] {
        stoppedByTimer = true;
        lf.setRecord(false);
    });
    lf.setRecord(true);
    EXPECT_FALSE(stoppedByTimer) << "the failed recording waited";
    EXPECT_TRUE(lf.Record());
    EXPECT_FALSE(lf.CanRecord());
    lf.ReceivePacket(QStringLiteral("cy"), gsmTone(440, 1));
    // Nothing plays while recording is still on. The control's timers are its own, so this wait has a bound
    // only, and ends early when something plays.
    zztest::waitFor([&] { return !events.isEmpty(); }, 300);
    EXPECT_TRUE(events.isEmpty());
    lf.setRecord(false);
    EXPECT_TRUE(lf.CanRecord());
    lf.ReceivePacket(QStringLiteral("cy"), gsmTone(440, 1));
    EXPECT_TRUE(zztest::waitFor([&] { return events.size() >= 2; }, 4000));
    EXPECT_EQ(lf.waveStream()->QueuedChunks(1), 0); // both chunks played
}

TEST(LumenfoldAudio, SpeakerVolumeStepsAndMuteGoToTheOutputDevice) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    const QString sink = PulseAudioServer::sinkName();
    auto volume = [&] { return firstVolume(pulse.pactl({QStringLiteral("get-sink-volume"), sink})); };
    auto muted = [&] { return pulse.pactl({QStringLiteral("get-sink-mute"), sink}).contains("yes"); };
    ASSERT_FALSE(pulse.pactl({QStringLiteral("set-sink-volume"), sink, QStringLiteral("65536")}).isEmpty());
    ASSERT_FALSE(pulse.pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("0")}).isEmpty());

    Lumenfold lf;
    EXPECT_EQ(lf.SpeakerVolumeMax(), 32768); // half of 65535, halves to even
    EXPECT_EQ(lf.SpeakerVolume(), 32768);
    lf.VolumeUp(); // past the top: one below the maximum
    EXPECT_EQ(lf.SpeakerVolume(), 32767);
    const int top = volume();
    EXPECT_NEAR(top, 65535, 1);
    EXPECT_LT(top, 65536);
    lf.VolumeUp();
    EXPECT_EQ(volume(), top);
    lf.VolumeDown();
    EXPECT_EQ(lf.SpeakerVolume(), 27767);
    EXPECT_NEAR(volume(), 55534, 2);

    // A change made elsewhere is taken up by the next mute query.
    ASSERT_FALSE(pulse.pactl({QStringLiteral("set-sink-volume"), sink, QStringLiteral("6000")}).isEmpty());
    EXPECT_TRUE(lf.IsMuted()); // true while the speakers sound
    EXPECT_EQ(lf.SpeakerVolume(), 3000);
    lf.VolumeDown();
    EXPECT_EQ(lf.SpeakerVolume(), 0);
    EXPECT_EQ(volume(), 0);

    lf.VolumeMute();
    EXPECT_TRUE(muted());
    EXPECT_FALSE(lf.IsMuted());
    lf.VolumeMute();
    EXPECT_FALSE(muted());
    EXPECT_TRUE(lf.IsMuted());
}

// A host may delete the control from a handler that runs inside a recording or a playback: the long
// call ends, returns, and touches nothing of the control after that.
TEST(LumenfoldAudio, ControlDeletedByAHandlerEndsItsRecordingOrPlayback) {
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error());
    // A recording that kept running after its control went would never return: fail instead of hanging.
    std::mutex finishing;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(finishing);
        if (!finishedChanged.wait_for(lock, std::chrono::seconds(15), [&] { return finished; })) {
            std::fprintf(stderr, "a recording or playback went on after its control was deleted\n");
            std::_Exit(1);
        }
    });

    QPointer<Lumenfold> recorder = new Lumenfold;
    int sent = 0;
    QObject::connect(recorder, &Lumenfold::SendPacket, [&](const QByteArray&) {
        if (++sent == 2) recorder->deleteLater();
    });
    recorder->setRecord(true);
    EXPECT_TRUE(recorder.isNull());

    // Deleted by a timer that fires while the first speaker plays.
    QObject host;
    QPointer<Lumenfold> player = new Lumenfold;
    QList<Event> events;
    QObject::connect(player, &Lumenfold::Playback, [&](const QString& who, bool on) {
        events << Event{who, on};
        if (events.size() == 1) QTimer::singleShot(300, &host, [&] { delete player.data(); });
    });
    player->ReceivePacket(QStringLiteral("dee"), gsmTone(440, 10));
    player->ReceivePacket(QStringLiteral("eve"), gsmTone(660, 2));
    EXPECT_TRUE(zztest::waitFor([&] { return player.isNull(); }, 4000));
    // Deleted while the first speaker played: no stop event, and the second speaker never starts.
    EXPECT_EQ(events, (QList<Event>{{QStringLiteral("dee"), true}}));

    {
        std::lock_guard lock(finishing);
        finished = true;
    }
    finishedChanged.notify_one();
    watchdog.join();
}
