// GSM 6.10 in the WAV49 layout, checked against sox (an independent coder) in both directions.
#include "lumenfold/gsmcodec.h"
#include "tests/lumenfold/soundcheck.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

using lumenfold::GsmCodec;
using zztest::homeFile;
using zztest::readWholeFile;
using zztest::writeWholeFile;
using namespace soundcheck;

// Codes generated tones with GsmCodec and judges the bytes in three ways: decoded again by a
// second codec object, compared with what sox makes of the same samples, and wrapped in a WAV file
// for sox to decode. Sox runs as a separate program, so samples and WAV files are handed over
// through homeFile paths. The sizes hang together throughout: 1600 samples make one chunk of 325
// bytes.
TEST(GsmCodec, OneChunkIs325BytesAndDecodesToTheTone) {
    GsmCodec enc, dec;
    ASSERT_TRUE(enc.isValid());
    const auto pcm = tone(440, 10000, 1600);
    const QByteArray chunk = enc.encode(pcm.data(), 1600);
    EXPECT_EQ(chunk.size(), 325);
    const auto back = toSamples(dec.decode(chunk));
    ASSERT_EQ(back.size(), 1600u);
    // The first frame is the coder's warm-up.
    const std::vector<int16_t> settled(back.begin() + 160, back.end());
    EXPECT_GT(toneShare(settled, 440), 0.8);
    EXPECT_LT(toneShare(settled, 1000), 0.05);
    // Partial blocks are left out rather than coded from samples that are not there.
    EXPECT_EQ(enc.encode(pcm.data(), 319).size(), 0);
    // A block is 65 bytes for 320 samples, so five blocks fill a chunk. Here 64 bytes are one
    // short of a block, as 319 samples were above.
    EXPECT_EQ(dec.decode(chunk.left(64)).size(), 0);
}

TEST(GsmCodec, CodesByteForByteLikeSox) {
    const auto pcm = tone(440, 10000, 1600);
    ASSERT_TRUE(writeWholeFile(homeFile("tone.raw"), toBytes(pcm)));
    QString err;
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("8000"),
                     QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                     QStringLiteral("-c"), QStringLiteral("1"), homeFile("tone.raw"), QStringLiteral("-e"),
                     QStringLiteral("gsm-full-rate"), homeFile("sox.wav")},
                    &err))
        << qPrintable(err);
    int tag = 0;
    // The tag must be read along with the data: bytes of another format could not be compared.
    const QByteArray soxData = wavData(readWholeFile(homeFile("sox.wav")), &tag);
    EXPECT_EQ(tag, 49);
    ASSERT_GE(soxData.size(), 325);
    GsmCodec enc;
    // Only the first chunk counts, since sox may write more after it; hex makes a mismatch
    // readable.
    EXPECT_EQ(enc.encode(pcm.data(), 1600).toHex(), soxData.left(325).toHex());
}

TEST(GsmCodec, SoxDecodesOurChunksInAFormat49File) {
    // One encoder codes all five chunks, because GSM coding carries state from frame to frame.
    GsmCodec enc;
    const auto pcm = tone(1000, 8000, 8000); // 1 s: five chunks
    QByteArray gsm;
    for (int c = 0; c < 5; ++c)
        gsm += enc.encode(pcm.data() + c * 1600, 1600);
    ASSERT_EQ(gsm.size(), 5 * 325);
    ASSERT_TRUE(writeWholeFile(homeFile("ours.wav"), wav49File(gsm)));
    QString err;
    ASSERT_TRUE(run(QStringLiteral("sox"),
                    {homeFile("ours.wav"), QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                     QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"), homeFile("ours.raw")},
                    &err))
        << qPrintable(err);
    const auto back = toSamples(readWholeFile(homeFile("ours.raw")));
    ASSERT_EQ(back.size(), 8000u);
    const std::vector<int16_t> settled(back.begin() + 160, back.end());
    EXPECT_GT(toneShare(settled, 1000), 0.8);
    EXPECT_GT(peak(settled), 4000);
}
