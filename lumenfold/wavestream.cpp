/*
 * Moves sound between the default devices and GSM 6.10 chunks, and keeps the received chunks per
 * stream until they are played. SaveStreamBuffer fills a stream's ring and PlayWave empties it
 * through LoadNextChunk, while the play queue holds the order of the streams. RecordWave and
 * PlayWave are loops that serve the event loop between steps, so handlers can add chunks or clear
 * Recording and Playing meanwhile. Both need waveCodec to be 49, and the constructor sets 1, so
 * InitACMCodec(49, ...) has to come first.
 */
#include "lumenfold/wavestream.h"

#include "lumenfold/audiodata.h"
#include "lumenfold/gsmcodec.h"

#include "platform/audiodevices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include <cmath>
#include <memory>

namespace lumenfold {

namespace {

// 1600 samples of 2 bytes are 3200 bytes, which is 0.2 s at 8000 samples per second.
constexpr int kPcmChunkBytes = WaveStream::kPcmSamplesPerChunk * static_cast<int>(sizeof(int16_t));
constexpr int kPollMs = 10;
// How long a drained output may take to report that it has played everything.
constexpr int kDrainLimitMs = 1500;
// An exit code of our own lets pumpEvents tell its timer from any other reason for the loop to
// end.
constexpr int kPumpDone = 0x4c46;

// Serves the event loop for about ms milliseconds, sleeping while nothing happens. False when the
// application is ending: every event loop is then told to leave, and the caller must stop at once.
bool pumpEvents(int ms) {
    QEventLoop loop;
    // The loop is also the timer's context object: if the loop ends early and is destroyed, the
    // lambda is dropped and never touches it.
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(kPumpDone); });
    return loop.exec() == kPumpDone;
}

} // namespace

// The GSM figures belong together: 1625 bytes per second in blocks of 65 bytes are 25 blocks per
// second, so a block covers 8000 / 25 = 320 samples.
WaveFormat FillWaveFormat(int formatTag) {
    WaveFormat f;
    if (formatTag == 1) {
        f = WaveFormat{1, 1, 8000, 8000, 1, 8, {}};
    } else if (formatTag == 49) {
        f = WaveFormat{49, 1, 8000, 1625, 65, 0, QByteArray("\x40\x01", 2)};
    }
    return f;
}

// Relies on the floating-point rounding mode being the default one: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

WaveStream::WaveStream() {
    InitACMCodec(1, 0.2f);
}

WaveStream::~WaveStream() = default;

void WaveStream::InitACMCodec(int fmtType, float Time_Slice) {
    waveCodec = fmtType;
    TIMESLICE = Time_Slice;
    // For 0.2 s this gives 1625 * 0.2 = 325 bytes with format 49 and 1600 with format 1. An
    // unknown format gives 0. Rounding matters because 0.2f is not exactly 0.2.
    waveChunkSize = RoundHalfEven(static_cast<double>(TIMESLICE) * FillWaveFormat(fmtType).avgBytesPerSec);
}

// Stream numbers start at 1, as 0 marks a free queue place; ring lookups therefore subtract 1. The
// queue grows with the rings, so there is a place for every stream.
int16_t WaveStream::AddStream() {
    rings_.append(Ring{});
    queue_.append(0);
    return static_cast<int16_t>(rings_.size());
}

// A slot counts as taken from 3 bytes on. When the writer meets a taken slot it has caught up with
// the reader, so the newest chunk is lost and the older ones keep their order.
void WaveStream::SaveStreamBuffer(int StreamIdx, const QByteArray& recBuffer) {
    if (!validStream(StreamIdx)) return;
    Ring& r = rings_[StreamIdx - 1];
    if (r.chunks[r.writeIndex].size() >= 3) return; // full: the chunk is dropped
    r.chunks[r.writeIndex] = recBuffer;
    r.writeIndex = NextRingIndex(r.writeIndex);
}

bool WaveStream::LoadNextChunk(int StreamIdx, QByteArray& into) {
    if (!validStream(StreamIdx)) return false;
    Ring& r = rings_[StreamIdx - 1];
    if (r.chunks[r.readIndex].size() <= 2) return false;
    into = r.chunks[r.readIndex];
    // Emptying the slot is what frees it for SaveStreamBuffer; moving the index alone would leave
    // the ring looking full.
    r.chunks[r.readIndex] = QByteArray();
    r.readIndex = NextRingIndex(r.readIndex);
    return true;
}

// Streams are packed at the front, so meeting a 0 proves the stream is not queued yet. A stream
// already waiting keeps its place and is not added twice.
void WaveStream::AddStreamToQueue(int StreamIdx) {
    for (int& place : queue_) {
        if (place == StreamIdx) return;
        if (place == 0) {
            place = StreamIdx;
            return;
        }
    }
}

int WaveStream::StreamInQueue() const {
    return queue_.isEmpty() ? 0 : queue_.first();
}

// Closes the gap so that the first place remains the next stream to play: removing 1 from 3, 1, 2,
// 0 gives 3, 2, 0, 0. The search for 0 would find a free place, so 0 is refused.
void WaveStream::RemoveStreamFromQueue(int StreamIdx) {
    const int at = static_cast<int>(queue_.indexOf(StreamIdx));
    if (at < 0 || StreamIdx == 0) return;
    queue_[at] = 0;
    for (int i = at + 1; i < queue_.size(); ++i) {
        if (queue_[i] == 0) break;
        queue_[i - 1] = queue_[i];
        queue_[i] = 0;
    }
}

int WaveStream::RingWriteIndex(int StreamIdx) const {
    return validStream(StreamIdx) ? rings_[StreamIdx - 1].writeIndex : 0;
}

int WaveStream::RingReadIndex(int StreamIdx) const {
    return validStream(StreamIdx) ? rings_[StreamIdx - 1].readIndex : 0;
}

QByteArray WaveStream::RingSlot(int StreamIdx, int slot) const {
    if (!validStream(StreamIdx) || slot < 0 || slot >= kRingSlots) return {};
    return rings_[StreamIdx - 1].chunks[slot];
}

int WaveStream::QueuedChunks(int StreamIdx) const {
    if (!validStream(StreamIdx)) return 0;
    int n = 0;
    for (const QByteArray& s : rings_[StreamIdx - 1].chunks)
        n += s.size() > 2 ? 1 : 0;
    return n;
}

QVector<int> WaveStream::PlayQueue() const {
    QVector<int> out;
    for (int s : queue_) {
        if (s == 0) break;
        out.append(s);
    }
    return out;
}

bool WaveStream::RecordWave(AudioData& Data) {
    // Marked busy before the wait for playback, so observers see recording as under way from here
    // on. Every return below sets the flag back.
    RecDeviceFree = false;
    while (!PlayDeviceFree) {
        if (!pumpEvents(kPollMs)) {
            RecDeviceFree = true;
            return false;
        }
    }
    const std::unique_ptr<platform::PcmDevice> source = platform::OpenPcmInput(2 * kPcmChunkBytes);
    if (!source) {
        RecDeviceFree = true;
        return false;
    }
    QIODevice* input = source->io();
    GsmCodec codec;
    QByteArray captured;
    bool orderly = true;
    for (;;) {
        const bool alive = pumpEvents(kPollMs);
        // Reading comes before the stop test further down, so whole chunks that arrived during the
        // last wait are still coded. Of 7000 bytes, two chunks of 3200 are sent and 600 stay for
        // the next turn.
        captured += input->readAll();
        while (captured.size() >= kPcmChunkBytes) {
            if (waveCodec != 49 || !codec.isValid()) {
                orderly = false; // no coder for the wanted format
                break;
            }
            Data.SendData(codec.encode(reinterpret_cast<const int16_t*>(captured.constData()), kPcmSamplesPerChunk));
            captured.remove(0, kPcmChunkBytes);
        }
        if (!orderly || source->failed()) break;
        // What is still being captured when recording stops is dropped.
        if (!Recording || !alive) break;
    }
    source->stop();
    RecDeviceFree = true;
    return orderly && !source->failed();
}

bool WaveStream::PlayWave(int StreamIdx) {
    if (!validStream(StreamIdx)) return false;
    // Room for two chunks: one plays while the next waits, so a speaker plays without gaps.
    std::unique_ptr<platform::PcmDevice> sink = platform::OpenPcmOutput(2 * kPcmChunkBytes);
    if (!sink) return false;
    QIODevice* output = sink->io();
    PlayDeviceFree = false;
    GsmCodec codec;
    QByteArray chunk;
    // The format and codec are tested before LoadNextChunk, so a chunk that could not be decoded
    // is not taken out of the ring. An empty ring counts as failure too.
    if (waveCodec != 49 || !codec.isValid() || !LoadNextChunk(StreamIdx, chunk)) {
        sink->stop();
        PlayDeviceFree = true;
        return false;
    }
    QByteArray pending = codec.decode(chunk);
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    bool alive = true;
    for (;;) {
        if (!pending.isEmpty()) {
            // Writes no more than the device has room for and keeps the rest in pending, so the
            // write does not outrun the output.
            const qint64 room = qMin<qint64>(sink->bytesFree(), pending.size());
            if (room > 0) {
                const qint64 written = output->write(pending.constData(), room);
                if (written < 0) break;
                pending.remove(0, written);
                sinceWrite.restart();
            }
        }
        // The next chunk is fetched once the previous one is fully handed over. After Playing is
        // cleared, the remaining chunks stay in the ring.
        if (pending.isEmpty() && Playing && alive && LoadNextChunk(StreamIdx, chunk)) {
            pending = codec.decode(chunk);
            continue;
        }
        if (sink->failed() || !alive) break;
        // The ring ran dry (or playing was switched off): let the device play what it holds.
        if (pending.isEmpty() && ((sink->idle() && sinceWrite.elapsed() >= kPollMs) ||
                                  sinceWrite.elapsed() > kDrainLimitMs))
            break;
        alive = pumpEvents(kPollMs);
    }
    const bool orderly = !sink->failed();
    sink->stop();
    // The output device is destroyed before the flag says it is free, so whoever sees
    // PlayDeviceFree can open a device of its own.
    sink.reset();
    PlayDeviceFree = true;
    return orderly;
}

} // namespace lumenfold
