// Without a sound server the control does no sound work, says so to its caller and never blocks.
#include "lumenfold/lumenfold.h"
#include "lumenfold/wavestream.h"
#include "tests/support/testenv.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using lumenfold::Lumenfold;

namespace {
void pointAtNoServer() {
    qputenv("PULSE_SERVER", QByteArray("unix:") + zztest::tempHome().toLocal8Bit() + "/no-such-socket");
}
} // namespace

TEST(LumenfoldWithoutSound, MembersReportFailureAndNothingHangs) {
    pointAtNoServer();
    Lumenfold lf;
    EXPECT_FALSE(lf.hasSound());
    QSignalSpy sent(&lf, &Lumenfold::SendPacket);
    QSignalSpy played(&lf, &Lumenfold::Playback);
    bool ok = true;
    EXPECT_FALSE(lf.CanRecord(&ok));
    EXPECT_FALSE(ok);
    ok = true;
    // Stop it from a timer too, in case it did wait: a call that returns at once never lets it fire.
    bool stoppedByTimer = false;
    QTimer::singleShot(2000, &lf, [&] {
        stoppedByTimer = true;
        lf.setRecord(false);
    });
    lf.setRecord(true, &ok);
    EXPECT_FALSE(stoppedByTimer) << "recording waited for a device";
    EXPECT_FALSE(ok);
    EXPECT_FALSE(lf.Record(&ok));
    EXPECT_FALSE(ok);
    ok = true;
    lf.ReceivePacket(QStringLiteral("alice@#lobby"), QByteArray(650, 'x'), &ok);
    EXPECT_FALSE(ok);
    lf.VolumeUp();
    lf.VolumeDown();
    lf.VolumeMute();
    EXPECT_FALSE(lf.IsMuted());
    EXPECT_EQ(lf.SpeakerVolume(), 0);
    // The timers tick and do nothing. They are the control's own, so this wait has a bound only, and ends early
    // when something is sent or played.
    zztest::waitFor([&] { return sent.count() > 0 || played.count() > 0; }, 400);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(played.count(), 0);
}

TEST(LumenfoldWithoutSound, EngineFailsFastWithoutDevices) {
    pointAtNoServer();
    lumenfold::WaveStream w;
    w.InitACMCodec(49, 0.2f);
    const int s = w.AddStream();
    w.SaveStreamBuffer(s, QByteArray(325, '\x11'));
    lumenfold::AudioData data;
    w.Recording = true;
    EXPECT_FALSE(w.RecordWave(data));
    EXPECT_TRUE(w.RecDeviceFree);
    w.Playing = true;
    EXPECT_FALSE(w.PlayWave(s));
    EXPECT_TRUE(w.PlayDeviceFree);
    EXPECT_EQ(w.QueuedChunks(s), 1); // the chunk stays for a later try
    EXPECT_FALSE(data.IsData());
}
