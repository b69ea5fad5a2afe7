// The program's media player against a private PulseAudio server: a wave file opened under its
// alias really sounds on the null sink, and the aliases behave as the media interface promises.
#include "tests/support/pulseaudio.h"
#include "tests/support/testenv.h"

#include "tests/mainwindow/mainfixture.h"

#include "platform/media.h"
#include "zuriziziz/options/frmsounds.h"
#include "zuriziziz/options/media.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 16-bit mono PCM wave file: a sine of the given frequency.
void writeTone(const QString& path, double seconds, double frequency) {
    const int rate = 8000;
    const int samples = int(seconds * rate);
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(12000 * std::sin(2 * M_PI * frequency * i / rate));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
}

double rms(const QByteArray& pcm) {
    return zztest::PulseAudioServer::rms(pcm);
}

TEST(QtMedia, WaveFileSoundsOnTheSinkUntilClosed) {
    zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::None);
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString() << " (packages pulseaudio, pulseaudio-utils)";
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone file.wav"));
    writeTone(tone, 1.5, 1000);

    platform::MediaInterface& media = platform::Media();
    ASSERT_TRUE(media.Open(QStringLiteral("WAV"), QStringLiteral("waveaudio"), tone)) << "a path with a blank opens";
    EXPECT_FALSE(media.Open(QStringLiteral("WAV"), QStringLiteral("waveaudio"), tone)) << "one medium per alias";
    ASSERT_TRUE(media.Play(QStringLiteral("WAV")));
    EXPECT_TRUE(pulse.waitUntilLoud(true)) << "the tone reaches the sink";
    const QByteArray played = pulse.record(500);
    EXPECT_GT(rms(played), 1000.0) << "the tone reached the sink (" << played.size() << " bytes recorded)";

    // Closed, it is silent, and the alias can be opened again.
    EXPECT_TRUE(media.Close(QStringLiteral("WAV")));
    EXPECT_TRUE(pulse.waitUntilLoud(false)) << "the sound ends";
    EXPECT_LT(rms(pulse.record(700)), 200.0);
    EXPECT_FALSE(media.Close(QStringLiteral("WAV")));
    EXPECT_TRUE(media.Open(QStringLiteral("wav"), QStringLiteral("waveaudio"), tone));
    EXPECT_TRUE(media.CloseAll());
    EXPECT_TRUE(media.CloseAll()) << "closing all with nothing open succeeds";
}

TEST(QtMedia, RefusesWhatCannotPlay) {
    platform::MediaInterface& media = platform::Media();
    QTemporaryDir dir;
    EXPECT_FALSE(
        media.Open(QStringLiteral("WAV"), QStringLiteral("waveaudio"), dir.filePath(QStringLiteral("no.wav"))));
    EXPECT_FALSE(media.Open(QStringLiteral("WAV"), QStringLiteral("waveaudio"), dir.path())) << "a folder is no file";
    EXPECT_FALSE(media.Play(QStringLiteral("WAV"))) << "nothing open under the alias";
    EXPECT_FALSE(media.Play(QStringLiteral("MIDI")));
}

// Plays for a while and gives the sink's loudness meanwhile.
// How loud the sink is over the next ms of its sound.
double loudnessFor(zztest::PulseAudioServer& pulse, int ms) {
    const QByteArray pcm = pulse.record(ms);
    return pcm.isEmpty() ? -1 : rms(pcm);
}

TEST(MediaPlayback, StopAllSoundsStopsEveryKind) {
    zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::None);
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    QTemporaryDir dir;
    // The player goes by what a file holds, so a wave tone stands in for music of the other kind.
    zz::MediaRecord wav{dir.filePath(QStringLiteral("bell.wav")), zz::MediaWav};
    zz::MediaRecord mp3{dir.filePath(QStringLiteral("tune.mp3")), zz::MediaMp3};
    writeTone(wav.FileName, 4, 1000);
    writeTone(mp3.FileName, 4, 500);

    zz::OpenMedia(wav);
    ASSERT_TRUE(zz::PlayMedia(wav));
    zz::OpenMedia(mp3);
    ASSERT_TRUE(zz::PlayMedia(mp3));
    EXPECT_TRUE(pulse.waitUntilLoud(true));
    EXPECT_GT(loudnessFor(pulse, 800), 1000.0) << "both kinds play at once";
    // Closing one kind leaves the other playing: 400 ms of the sink's sound go by first, the time an ended
    // sound takes to leave it.
    zz::CloseMedia(wav);
    (void)pulse.record(400);
    EXPECT_GT(loudnessFor(pulse, 600), 1000.0);
    zz::OpenMedia(wav);
    ASSERT_TRUE(zz::PlayMedia(wav));
    zz::StopAllSounds();
    EXPECT_TRUE(pulse.waitUntilLoud(false));
    EXPECT_LT(loudnessFor(pulse, 700), 200.0) << "every kind stopped";
    EXPECT_FALSE(zz::PlayMedia(wav)) << "nothing is open any more";
    EXPECT_FALSE(zz::PlayMedia(mp3));
}

TEST(MediaPlayback, MissingFilesFailAtOnceAndUnplayableOnesWhenTheyFail) {
    zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::None);
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    QTemporaryDir dir;
    QList<int> failedKinds;
    // The reports outlive the test: the connection goes with this context.
    QObject context;
    QObject::connect(&zz::MediaFailures(), &zz::MediaReports::PlaybackFailed, &context,
                     [&](int kind, const QString&) { failedKinds << kind; });
    zz::MediaRecord missing{dir.filePath(QStringLiteral("absent.wav")), zz::MediaWav};
    zz::OpenMedia(missing);
    EXPECT_FALSE(zz::PlayMedia(missing));

    // A file that opens but holds no sound the player can decode: the play is accepted, the failure
    // comes when the player finds out.
    zz::MediaRecord broken{dir.filePath(QStringLiteral("broken.wav")), zz::MediaWav};
    writeTone(broken.FileName, 10, 700);
    {
        // MPEG audio inside the wave file, whose frames are noise.
        QFile f(broken.FileName);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(20);
        f.write(QByteArray("\x55\x00", 2));
        f.seek(44);
        QByteArray junk(200000, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 251);
        f.write(junk);
    }
    zz::OpenMedia(broken);
    ASSERT_TRUE(zz::PlayMedia(broken)) << "the player took it";
    EXPECT_TRUE(zztest::waitFor([&] { return !failedKinds.isEmpty(); }, 5000)) << "the failure is reported";
    EXPECT_EQ(failedKinds, QList<int>{zz::MediaWav});
    zz::StopAllSounds();
    // Closed media report nothing later.
    const qsizetype reported = failedKinds.size();
    // Nothing tells that nothing more will come: a bounded wait that ends early on a report.
    zztest::waitFor([&] { return failedKinds.size() != reported; }, 300);
    EXPECT_EQ(failedKinds.size(), reported);
}

using PreviewTest = zztest::MainWindowTest;

// The sound picker's preview through the main window's player: heard on the sink, and silent once
// the picker is closed.
TEST_F(PreviewTest, ThePickersPreviewSoundsUntilThePickerCloses) {
    zztest::PulseAudioServer pulse(zztest::PulseAudioServer::Source::None);
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    const QString folder = QDir::homePath() + QStringLiteral("/My Sounds");
    QDir().mkpath(folder);
    writeTone(folder + QStringLiteral("/door bell.wav"), 6, 800);
    writeSettings({{QStringLiteral("General/ServerName"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("General/Port"), QStringLiteral("1")},
                   {QStringLiteral("Settings/Status"), QStringLiteral("D")},
                   {QStringLiteral("Sound/MusicPath"), folder}});
    ASSERT_TRUE(start());

    auto* picker = new frmSounds(main.get());
    picker->show();
    ASSERT_EQ(picker->lvFiles->count(), 1);
    picker->lvFiles->setCurrentRow(0);
    picker->cmdTest->click();
    EXPECT_TRUE(pulse.waitUntilLoud(true));
    EXPECT_GT(loudnessFor(pulse, 800), 1000.0) << "the preview is heard";
    picker->CmdCancel->click();
    EXPECT_TRUE(pulse.waitUntilLoud(false));
    EXPECT_LT(loudnessFor(pulse, 700), 200.0) << "closing the picker stopped it";
    delete picker;
}

} // namespace
