#include "lumenfold/lumenfold.h"

#include "lumenfold/wavestream.h"
#include "platform/controlfactory.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace lumenfold {

namespace {
constexpr int kTimerMs = 100;
constexpr int kFaceWidthTwips = 480;
constexpr int kFaceHeightTwips = 465;
constexpr int32_t kVolumeStep = 5000;

void setOk(bool* ok, bool value) {
    if (ok) *ok = value;
}
} // namespace

Lumenfold::Lumenfold(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    const int dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const int dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // The face keeps its size whatever the host asks.
    setFixedSize(kFaceWidthTwips * dpiX / 1440, kFaceHeightTwips * dpiY / 1440);

    Timer_.setInterval(kTimerMs);
    connect(&Timer_, &QTimer::timeout, this, &Lumenfold::onTimer);
    TimerSend_.setInterval(kTimerMs);
    connect(&TimerSend_, &QTimer::timeout, this, &Lumenfold::onTimerSend);
    Timer_.start();

    // Without a mixer there is no sound at all: no engine is made, and the members say so.
    if (!mixer_.open()) return;
    if (mixer_.FindMixerControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME, VolumeControl_))
        SpeakerVolumeMax_ = RoundHalfEven(VolumeControl_.maximum / 2.0);
    ReadSpeakerVolume();

    wave_ = std::make_shared<WaveStream>();
    wave_->InitACMCodec(49, 0.2f);
}

Lumenfold::~Lumenfold() {
    Timer_.stop();
    TimerSend_.stop();
    if (wave_) {
        // A recording or playback further up the stack ends at its next look at the flags.
        wave_->Recording = false;
        wave_->Playing = false;
    }
}

void Lumenfold::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    // A small speaker on the face.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = contentsRect().adjusted(4, 4, -4, -4);
    const qreal w = r.width(), h = r.height();
    QPainterPath body;
    body.moveTo(r.left(), r.top() + h * 0.35);
    body.lineTo(r.left() + w * 0.25, r.top() + h * 0.35);
    body.lineTo(r.left() + w * 0.55, r.top() + h * 0.1);
    body.lineTo(r.left() + w * 0.55, r.top() + h * 0.9);
    body.lineTo(r.left() + w * 0.25, r.top() + h * 0.65);
    body.lineTo(r.left(), r.top() + h * 0.65);
    body.closeSubpath();
    p.fillPath(body, palette().windowText());
    p.setPen(QPen(palette().windowText(), 1.5));
    p.drawArc(QRectF(r.left() + w * 0.45, r.top() + h * 0.3, w * 0.3, h * 0.4), -60 * 16, 120 * 16);
    p.drawArc(QRectF(r.left() + w * 0.4, r.top() + h * 0.15, w * 0.55, h * 0.7), -60 * 16, 120 * 16);
}

// ---- speaker volume ----

void Lumenfold::ReadSpeakerVolume() {
    if (!mixer_.isOpen()) return;
    SpeakerVolume_ = RoundHalfEven(mixer_.GetMixerControlValue(VolumeControl_) / 2.0);
}

void Lumenfold::WriteSpeakerVolume() {
    if (!mixer_.isOpen()) return;
    mixer_.SetMixerVolume(VolumeControl_, SpeakerVolume_ * 2);
}

void Lumenfold::VolumeUp() {
    if (!mixer_.isOpen()) return;
    SpeakerVolume_ += kVolumeStep;
    if (SpeakerVolume_ > SpeakerVolumeMax_) SpeakerVolume_ = SpeakerVolumeMax_ - 1;
    WriteSpeakerVolume();
}

void Lumenfold::VolumeDown() {
    if (!mixer_.isOpen()) return;
    SpeakerVolume_ = qMax(0, SpeakerVolume_ - kVolumeStep);
    WriteSpeakerVolume();
}

void Lumenfold::VolumeMute() {
    if (!mixer_.isOpen()) return;
    // IsMuted is true while the speakers sound, so this mutes them then and unmutes them otherwise.
    const bool sounding = IsMuted();
    MixerControl mute;
    if (mixer_.FindMixerControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE, mute))
        mixer_.SetMixerMute(mute, sounding ? 1 : 0);
    QCoreApplication::processEvents();
    ReadSpeakerVolume();
}

bool Lumenfold::IsMuted() {
    if (!mixer_.isOpen()) return false;
    MixerControl mute;
    bool sounding = false;
    if (mixer_.FindMixerControl(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE, mute))
        sounding = mixer_.GetMixerControlValue(mute) == 0;
    ReadSpeakerVolume();
    return sounding;
}

// ---- recording ----

bool Lumenfold::idle() const {
    return !wave_->Recording && !wave_->Playing && wave_->RecDeviceFree && wave_->PlayDeviceFree;
}

bool Lumenfold::CanRecord(bool* ok) const {
    setOk(ok, wave_ != nullptr);
    return wave_ && idle();
}

bool Lumenfold::Record(bool* ok) const {
    setOk(ok, wave_ != nullptr);
    return wave_ && wave_->Recording;
}

void Lumenfold::setRecord(bool on, bool* ok) {
    setOk(ok, wave_ != nullptr);
    if (!wave_) return;
    if (!on) {
        wave_->Recording = false;
        return;
    }
    if (!idle()) return;
    TimerSend_.start();
    wave_->Recording = true;
    if (!RecordedChunks_) {
        RecordedChunks_ = std::make_shared<AudioData>();
        // A chunk goes out as soon as it is whole rather than at the next tick, still never more than one per
        // interval: the tick alone would add up to 100 ms to what the listeners hear.
        const QPointer<Lumenfold> self(this);
        RecordedChunks_->onData = [self] {
            if (!self || (self->lastSend_.isValid() && self->lastSend_.elapsed() < kTimerMs)) return;
            QTimer::singleShot(0, self, [self] {
                if (!self || (self->lastSend_.isValid() && self->lastSend_.elapsed() < kTimerMs)) return;
                self->TimerSend_.start();
                self->onTimerSend();
            });
        };
    }
    // A handler may delete the control while it records: the engine and the queue stay alive until the
    // recording, stopped by the destructor, has returned.
    const QPointer<Lumenfold> self(this);
    const std::shared_ptr<WaveStream> wave = wave_;
    const std::shared_ptr<AudioData> chunks = RecordedChunks_;
    wave->RecordWave(*chunks);
    if (!self) return;
    if (!wave_->Playing && wave_->RecDeviceFree && wave_->PlayDeviceFree) PlayQueuedStreams();
}

void Lumenfold::onTimerSend() {
    if (!RecordedChunks_ || !RecordedChunks_->IsData()) return;
    lastSend_.start();
    emit SendPacket(RecordedChunks_->GetData());
}

// ---- playing ----

QString Lumenfold::speakerKey(const QString& UserID) {
    return QStringLiteral("ID") + UserID;
}

const UserBuffer* Lumenfold::GetUserBuffer(const QString& UserID) const {
    const QString key = speakerKey(UserID);
    for (const auto& b : speakers_) {
        if (speakerKey(b->UserID).compare(key, Qt::CaseInsensitive) == 0) return b.get();
    }
    return nullptr;
}

UserBuffer& Lumenfold::userBufferFor(const QString& UserID) {
    if (const UserBuffer* found = GetUserBuffer(UserID)) return *const_cast<UserBuffer*>(found);
    auto b = std::make_shared<UserBuffer>();
    b->UserID = UserID;
    b->Stream = wave_->AddStream();
    speakers_.append(b);
    return *b;
}

const UserBuffer* Lumenfold::bufferOfStream(int stream) const {
    for (const auto& b : speakers_) {
        if (b->Stream == stream) return b.get();
    }
    return nullptr;
}

void Lumenfold::ReceivePacket(const QString& UserID, const QByteArray& Data, bool* ok) {
    setOk(ok, wave_ != nullptr);
    if (!wave_) return;
    UserBuffer& speaker = userBufferFor(UserID);
    QByteArray joined = speaker.Buffer + Data;
    const int chunk = wave_->waveChunkSize;
    qsizetype at = 0;
    while (joined.size() - at >= chunk) {
        wave_->SaveStreamBuffer(speaker.Stream, joined.mid(at, chunk));
        wave_->AddStreamToQueue(speaker.Stream);
        at += chunk;
    }
    speaker.Buffer = joined.mid(at);
    // A timer already armed keeps its interval, so a steady flow of bytes does not delay the start.
    if (!Timer_.isActive()) Timer_.start();
}

void Lumenfold::ClearBuffers() {
    speakers_.clear();
}

void Lumenfold::onTimer() {
    Timer_.stop();
    if (!wave_ || !idle()) return;
    PlayQueuedStreams();
}

void Lumenfold::PlayQueuedStreams() {
    if (!idle()) return;
    // A handler may delete the control during the playback: the engine stays alive until the playback,
    // stopped by the destructor, has returned, and nothing of the control is touched after that.
    const QPointer<Lumenfold> self(this);
    const std::shared_ptr<WaveStream> wave = wave_;
    wave->Playing = true;
    while (const int s = wave->StreamInQueue()) {
        // Copies: a handler may clear the speakers meanwhile.
        QString speaker;
        bool known = false;
        if (const UserBuffer* b = bufferOfStream(s)) {
            speaker = b->UserID;
            known = true;
        }
        if (known) emit Playback(speaker, true);
        if (!self) return;
        wave->PlayWave(s);
        if (!self) return;
        wave->RemoveStreamFromQueue(s);
        if (const UserBuffer* b = bufferOfStream(s)) emit Playback(b->UserID, false);
        if (!self) return;
    }
    wave->Playing = false;
}

void registerLumenfoldControls() {
    platform::registerControlClass(QStringLiteral("VarnelIRCVoice.Lumenfold"), [](QObject* parent) -> QObject* {
        return new Lumenfold(qobject_cast<QWidget*>(parent));
    });
}

} // namespace lumenfold
