#pragma once
// The sound engine of one Lumenfold control: records the default input into GSM 6.10 chunks, keeps a
// ring of received chunks per speaker stream and a queue of streams to play, and plays one stream on
// the default output. Recording and playing are long calls that keep serving the event loop.

#include <QByteArray>
#include <QVector>

#include <array>
#include <cstdint>

namespace lumenfold {

class AudioData;

// A wave format description as the devices and the codec see it.
struct WaveFormat {
    int formatTag = 0;
    int channels = 0;
    int samplesPerSec = 0;
    int avgBytesPerSec = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    QByteArray extra; // the extra bytes (for GSM 6.10: samples per block, 16-bit little-endian)
};

// Tag 1 (8-bit PCM) or 49 (GSM 6.10); any other tag gives an empty description (tag 0).
WaveFormat FillWaveFormat(int formatTag);

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(double v);

class WaveStream {
public:
    static constexpr int kRingSlots = 501; // chunks 0 to 500
    static constexpr int kPcmSamplesPerChunk = 1600;

    WaveStream();
    ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    bool Recording = false;
    bool RecDeviceFree = true;
    bool Playing = false;
    bool PlayDeviceFree = true;
    int32_t waveChunkSize = 1600;
    int32_t waveCodec = 1;
    float TIMESLICE = 0.2f;

    void InitACMCodec(int fmtType, float Time_Slice);
    int16_t AddStream();
    int StreamCount() const { return static_cast<int>(rings_.size()); }
    void SaveStreamBuffer(int StreamIdx, const QByteArray& recBuffer);
    void AddStreamToQueue(int StreamIdx);
    int StreamInQueue() const;
    void RemoveStreamFromQueue(int StreamIdx);

    // Records until Recording is cleared, appending every coded chunk to Data; true after an orderly stop.
    bool RecordWave(AudioData& Data);
    // Plays the stream's ring until it runs dry or Playing is cleared; true after an orderly stop.
    bool PlayWave(int StreamIdx);

    // Inspection, for the control and its tests.
    int RingWriteIndex(int StreamIdx) const;
    int RingReadIndex(int StreamIdx) const;
    QByteArray RingSlot(int StreamIdx, int slot) const;
    int QueuedChunks(int StreamIdx) const;
    QVector<int> PlayQueue() const;

    static int NextRingIndex(int index) { return index >= kRingSlots - 1 ? 0 : index + 1; }
    // Takes the next chunk of the stream's ring into `into`; false when the ring is empty.
    bool LoadNextChunk(int StreamIdx, QByteArray& into);

private:
    struct Ring {
        std::array<QByteArray, kRingSlots> chunks;
        int writeIndex = 0;
        int readIndex = 0;
    };
    bool validStream(int StreamIdx) const { return StreamIdx >= 1 && StreamIdx <= StreamCount(); }

    QVector<Ring> rings_;
    QVector<int> queue_; // one place per stream, 0 for free, packed at the front
};

} // namespace lumenfold
