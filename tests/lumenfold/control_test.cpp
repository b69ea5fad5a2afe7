// The control's speaker bookkeeping: cutting received bytes into chunks per speaker.
#include "lumenfold/lumenfold.h"
#include "lumenfold/wavestream.h"
#include "platform/controlfactory.h"
#include "tests/support/pulseaudio.h"

#include <gtest/gtest.h>

using lumenfold::Lumenfold;

namespace {
// Feeds bytes to a Lumenfold control under speaker names and reads back its buffers, ring slots
// and play queue, then checks how the control is created by name and keeps its size. The fixture
// starts a private sound server before each test body, so the control built there finds sound. The
// checks come straight after the feeding, with no wait in between for playback to drain the
// queues.
class LumenfoldSpeakers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pulse.start()) << qPrintable(pulse.error()); }
    zztest::PulseAudioServer pulse;
};
} // namespace

TEST_F(LumenfoldSpeakers, ReceivedBytesAreCutIntoChunksPerSpeaker) {
    struct Feed {
        const char* speaker;
        int bytes;
    };
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        // per speaker (by its first spelling): stream, chunks queued, bytes left over
        struct Want {
            const char* speaker;
            int stream;
            int chunks;
            int left;
        };
        std::vector<Want> want;
        // Streams in play order, each listed once however many chunks it holds: dave completes a
        // chunk before carol, and his second adds no entry, giving 2, 1.
        std::vector<int> queue;
    };
    const std::vector<Case> cases = {
        {"two parts make one chunk", {{"alice", 100}, {"alice", 225}}, {{"alice", 1, 1, 0}}, {1}},
        {"700 bytes make two chunks and 50 left", {{"alice", 700}}, {{"alice", 1, 2, 50}}, {1}},
        {"short of a chunk queues nothing", {{"alice", 324}}, {{"alice", 1, 0, 324}}, {}},
        {"speaker texts compare without case", {{"Bob", 200}, {"bob", 125}, {"BOB", 10}}, {{"Bob", 1, 1, 10}}, {1}},
        {"speakers queue in order of their first chunk",
         {{"carol", 100}, {"dave", 325}, {"carol", 300}, {"dave", 325}},
         {{"carol", 1, 1, 75}, {"dave", 2, 2, 0}},
         {2, 1}},
    };
    for (const Case& c : cases) {
        // A new control for each case, so stream numbers start at 1 again.
        Lumenfold lf;
        ASSERT_TRUE(lf.hasSound());
        int fill = 0;
        for (const Feed& f : c.feeds) {
            QByteArray bytes(f.bytes, '\0');
            // The count runs on across feeds and wraps after 255.
            for (char& b : bytes)
                b = static_cast<char>(++fill);
            bool ok = false;
            lf.ReceivePacket(QString::fromLatin1(f.speaker), bytes, &ok);
            EXPECT_TRUE(ok);
        }
        EXPECT_EQ(lf.SpeakerCount(), static_cast<int>(c.want.size())) << c.name;
        for (const auto& w : c.want) {
            // Looked up in capitals, yet UserID must keep the spelling that came first: Bob, not
            // BOB.
            const auto* b = lf.GetUserBuffer(QString::fromLatin1(w.speaker).toUpper());
            ASSERT_NE(b, nullptr) << c.name;
            EXPECT_EQ(b->UserID, QString::fromLatin1(w.speaker)) << c.name;
            EXPECT_EQ(b->Stream, w.stream) << c.name;
            EXPECT_EQ(lf.waveStream()->QueuedChunks(w.stream), w.chunks) << c.name;
            EXPECT_EQ(b->Buffer.size(), w.left) << c.name;
        }
        EXPECT_EQ(lf.waveStream()->PlayQueue(), QVector<int>(c.queue.begin(), c.queue.end())) << c.name;
    }
}

TEST_F(LumenfoldSpeakers, ChunksKeepTheBytesInOrderAndAFullRingDropsTheRest) {
    Lumenfold lf;
    // 503 whole chunks, two more than the ring takes. The last 650 bytes are dropped, and nothing
    // is left over in the speaker's buffer.
    QByteArray all(325 * 503, '\0');
    for (int i = 0; i < all.size(); ++i)
        all[i] = static_cast<char>(i * 7);
    // Odd pieces, so chunk edges fall inside them.
    for (qsizetype at = 0; at < all.size(); at += 1000)
        lf.ReceivePacket(QStringLiteral("eve"), all.mid(at, 1000));
    const auto* ws = lf.waveStream();
    EXPECT_EQ(ws->QueuedChunks(1), 501);
    EXPECT_EQ(ws->RingSlot(1, 0), all.left(325));
    // Slot 500 is the last one filled; finding chunk 500 there shows that the surplus chunks did
    // not overwrite queued ones.
    EXPECT_EQ(ws->RingSlot(1, 500), all.mid(500 * 325, 325));
    EXPECT_EQ(lf.GetUserBuffer(QStringLiteral("eve"))->Buffer.size(), 0);
}

TEST_F(LumenfoldSpeakers, RegisteredUnderItsClassNameWithAFixedFace) {
    // Registration comes first, as the factory is then asked for the control by its name.
    registerLumenfoldControls();
    QObject* made = platform::createControl(QStringLiteral("varnelircvoice.LUMENFOLD"));
    auto* lf = qobject_cast<Lumenfold*>(made);
    ASSERT_NE(lf, nullptr);
    const QSize face = lf->size();
    // Whole-number division: at 96 dpi this gives 32 by 31 pixels.
    EXPECT_EQ(face, QSize(480 * lf->logicalDpiX() / 1440, 465 * lf->logicalDpiY() / 1440));
    lf->resize(200, 100);
    // The resize to 200 by 100 must have no effect.
    EXPECT_EQ(lf->size(), face);
    delete lf;
}
