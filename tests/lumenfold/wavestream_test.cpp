// The engine's bookkeeping: chunk sizes, the per-stream ring and the play queue.
#include "lumenfold/wavestream.h"

#include <gtest/gtest.h>

using lumenfold::FillWaveFormat;
using lumenfold::WaveStream;

namespace {
// The fill is the low byte of n, so numbers 256 apart give equal chunks: 999 fills with 231 and
// 777 with 9, both distinct from chunk 0, which they are compared against.
QByteArray chunk(int n) {
    return QByteArray(325, static_cast<char>(n & 0xff));
}
} // namespace

TEST(WaveStream, ChunkSizeFollowsTheCodecFormat) {
    WaveStream w;
    EXPECT_EQ(w.waveCodec, 1);
    EXPECT_EQ(w.waveChunkSize, 1600);
    w.InitACMCodec(49, 0.2f);
    EXPECT_EQ(w.waveCodec, 49);
    EXPECT_EQ(w.waveChunkSize, 325);
    const auto gsm = FillWaveFormat(49);
    EXPECT_EQ(gsm.avgBytesPerSec, 1625);
    EXPECT_EQ(gsm.blockAlign, 65);
    EXPECT_EQ(gsm.extra, QByteArray("\x40\x01", 2)); // 320 samples per block
    // Ties go to the even neighbour, so 32767.5 goes up and 2.5 goes down.
    EXPECT_EQ(lumenfold::RoundHalfEven(32767.5), 32768);
    EXPECT_EQ(lumenfold::RoundHalfEven(2.5), 2);
}

TEST(WaveStream, RingHolds501ChunksAndDropsFurtherOnesUntilOneIsPlayed) {
    WaveStream w;
    w.InitACMCodec(49, 0.2f);
    const int s = w.AddStream();
    ASSERT_EQ(s, 1);
    for (int i = 0; i < 501; ++i)
        w.SaveStreamBuffer(s, chunk(i));
    EXPECT_EQ(w.QueuedChunks(s), 501);
    EXPECT_EQ(w.RingWriteIndex(s), 0); // after slot 500 comes slot 0
    // The write index is back at slot 0, which still holds the unplayed chunk 0. The new chunk has
    // to be dropped, or the oldest sound would be overwritten.
    w.SaveStreamBuffer(s, chunk(999));
    EXPECT_EQ(w.QueuedChunks(s), 501);
    EXPECT_EQ(w.RingSlot(s, 0), chunk(0));

    QByteArray got;
    ASSERT_TRUE(w.LoadNextChunk(s, got));
    EXPECT_EQ(got, chunk(0));
    // The read above freed slot 0, so this chunk is taken there and comes out last, after chunks 1
    // to 500.
    w.SaveStreamBuffer(s, chunk(777));
    EXPECT_EQ(w.RingSlot(s, 0), chunk(777));
    EXPECT_EQ(w.RingWriteIndex(s), 1);
    // Reading goes on in order and wraps the same way.
    for (int i = 1; i <= 500; ++i) {
        ASSERT_TRUE(w.LoadNextChunk(s, got));
        EXPECT_EQ(got, chunk(i));
    }
    ASSERT_TRUE(w.LoadNextChunk(s, got));
    EXPECT_EQ(got, chunk(777));
    EXPECT_FALSE(w.LoadNextChunk(s, got));
}

TEST(WaveStream, PlayQueueKeepsEachStreamOnceAndStaysPacked) {
    struct Step {
        char op; // 'a' add, 'r' remove
        int stream;
        QVector<int> queue;
    };
    // The steps run on one stream object, so each expected queue builds on the one before. Adding
    // a queued stream or removing an absent one changes nothing.
    const std::vector<Step> steps = {
        {'a', 2, {2}},    {'a', 1, {2, 1}},    {'a', 2, {2, 1}}, {'a', 3, {2, 1, 3}},
        {'r', 2, {1, 3}}, {'a', 2, {1, 3, 2}}, {'r', 3, {1, 2}}, {'r', 4, {1, 2}},
        {'r', 2, {1}},    {'r', 1, {}},        {'a', 4, {4}},
    };
    WaveStream w;
    for (int i = 0; i < 4; ++i)
        w.AddStream();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& st = steps[i];
        if (st.op == 'a')
            w.AddStreamToQueue(st.stream);
        else
            w.RemoveStreamFromQueue(st.stream);
        EXPECT_EQ(w.PlayQueue(), st.queue) << "step " << i;
        // Stream numbers start at 1, which leaves 0 to mean an empty queue.
        EXPECT_EQ(w.StreamInQueue(), st.queue.isEmpty() ? 0 : st.queue.first()) << "step " << i;
    }
}
