#pragma once
// The Lumenfold control: records the microphone into GSM 6.10 voice chunks of 0.2 s (325 bytes), plays
// received chunks per speaker, one speaker after another, and sets the speakers' volume and mute.
// Registered as "VarnelIRCVoice.Lumenfold".
//
// Recording and playing serve the event loop while they run, so every member may be called from
// handlers during them. Without a sound server (no mixer) the control does no sound work: CanRecord,
// Record and ReceivePacket then report failure through their ok argument.

#include "lumenfold/audiodata.h"
#include "lumenfold/volctrl.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>

namespace lumenfold {

class WaveStream;

class Lumenfold : public QFrame {
    Q_OBJECT
public:
    static constexpr int kChunkBytes = 325;

    explicit Lumenfold(QWidget* parent = nullptr);
    ~Lumenfold() override;

    void VolumeUp();
    void VolumeDown();
    void VolumeMute();
    bool IsMuted();

    bool CanRecord(bool* ok = nullptr) const;
    // Recording on returns only once recording was switched off again (or failed) and the speech that
    // arrived meanwhile has been played.
    void setRecord(bool on, bool* ok = nullptr);
    bool Record(bool* ok = nullptr) const;

    void ClearBuffers();
    void ReceivePacket(const QString& UserID, const QByteArray& Data, bool* ok = nullptr);

    // False when no mixer could be opened: the control is then without sound.
    bool hasSound() const { return wave_ != nullptr; }
    // Inspection for hosts' tests: the engine, the speaker state and the kept volume.
    const WaveStream* waveStream() const { return wave_.get(); }
    const UserBuffer* GetUserBuffer(const QString& UserID) const;
    int SpeakerCount() const { return static_cast<int>(speakers_.size()); }
    int32_t SpeakerVolume() const { return SpeakerVolume_; }
    int32_t SpeakerVolumeMax() const { return SpeakerVolumeMax_; }

signals:
    void SendPacket(const QByteArray& Data);
    void Playback(const QString& UserID, bool IsPlaying);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    static QString speakerKey(const QString& UserID);
    UserBuffer& userBufferFor(const QString& UserID);
    const UserBuffer* bufferOfStream(int stream) const;
    void PlayQueuedStreams();
    bool idle() const;
    void onTimer();
    void onTimerSend();
    void ReadSpeakerVolume();
    void WriteSpeakerVolume();

    Mixer mixer_;
    MixerControl VolumeControl_;
    int32_t SpeakerVolume_ = 0;
    int32_t SpeakerVolumeMax_ = 0;
    // Shared with a recording or playback in progress, which outlives the control when a handler
    // deletes it meanwhile.
    std::shared_ptr<WaveStream> wave_;
    std::shared_ptr<AudioData> RecordedChunks_;
    QList<std::shared_ptr<UserBuffer>> speakers_; // in order of addition; keys compare without case
    QTimer Timer_;
    QTimer TimerSend_;
    QElapsedTimer lastSend_; // when SendPacket was last raised
};

// Registers the library's controls with the control factory.
void registerLumenfoldControls();

} // namespace lumenfold

using lumenfold::registerLumenfoldControls;
