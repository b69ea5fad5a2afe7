// The real player without a sound server, in a process of its own: Qt's audio connects once per
// process, so these never share one with the tests that play on a server.
#include "tests/support/testenv.h"

#include "zuriziziz/options/media.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(QtMedia, WithoutASoundDeviceNothingOpensAndNothingCrashes) {
    qputenv("PULSE_SERVER", QByteArray("unix:") + zztest::tempHome().toLocal8Bit() + "/no-such-socket");
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    {
        // A short wave file of silence: 8 kHz mono 16-bit PCM.
        const QByteArray pcm(4800, '\0');
        QByteArray header("RIFF");
        auto le32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i)
                header.append(char((v >> (8 * i)) & 0xff));
        };
        auto le16 = [&](quint16 v) { header.append(char(v & 0xff)).append(char(v >> 8)); };
        le32(36 + quint32(pcm.size()));
        header.append("WAVEfmt ");
        le32(16);
        le16(1);
        le16(1);
        le32(8000);
        le32(16000);
        le16(2);
        le16(16);
        header.append("data");
        le32(quint32(pcm.size()));
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header + pcm);
    }
    zz::MediaRecord sound{wav, zz::MediaWav};
    zz::OpenMedia(sound);
    EXPECT_FALSE(zz::PlayMedia(sound));
    zztest::waitFor([] { return false; }, 300); // a player thread that started would crash in here
    zz::StopAllSounds();
}
