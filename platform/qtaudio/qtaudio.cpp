// The module that holds Qt Multimedia for the program: the media player and the voice devices. Loaded
// on first use (see platform/audiodevices.h).
#include "platform/audiodevices.h"
#include "platform/media.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSink>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <type_traits>

namespace platform {

namespace {

// Qt's GStreamer backend needs GStreamer plugins the program does not depend on, and without them
// a player never gets ready; the FFmpeg backend comes with Qt Multimedia. Chosen as this module
// loads, before any part of the program first uses Qt's media, unless the user chose one.
[[maybe_unused]] const bool backendChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

// One Qt media player per open alias.
class QtMedia : public MediaInterface {
public:
    bool Open(const QString& alias, const QString& deviceType, const QString& path) override {
        (void)deviceType; // the player finds the format itself
        const QString key = alias.toUpper();
        if (key.isEmpty() || open_.contains(key)) return false;
        // A file that cannot be read is refused now, as the device would refuse to open it.
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
        file.close();
        // Without a sound device there is nothing to open; Qt's FFmpeg player would start its audio
        // thread anyway and crash in it.
        if (QMediaDevices::defaultAudioOutput().isNull()) return false;
        Device d;
        d.player = new QMediaPlayer;
        d.output = new QAudioOutput(d.player.data());
        d.player->setAudioOutput(d.output);
        d.state = std::make_shared<PlayState>();
        // Failures before the play are the play's answer; one after an accepted play is reported.
        const auto failed = [key, state = d.state](const QString& reason) {
            if (!state->played || state->reported) return;
            state->reported = true;
            reportMediaFailure(key, reason);
        };
        QObject::connect(d.player.data(), &QMediaPlayer::errorOccurred, d.player.data(),
                         [failed](QMediaPlayer::Error, const QString& reason) { failed(reason); });
        QPointer<QMediaPlayer> player = d.player;
        QObject::connect(d.player.data(), &QMediaPlayer::mediaStatusChanged, d.player.data(),
                         [failed, player, state = d.state](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::InvalidMedia) failed(QStringLiteral("invalid media"));
                             // Frames the decoder cannot read are skipped without an error: such a
                             // medium runs to its end at once, having sounded nothing.
                             if (status == QMediaPlayer::EndOfMedia && player && state->played) {
                                 const qint64 length = player->duration();
                                 if (length >= 400 && state->clock.elapsed() < length / 2)
                                     failed(QStringLiteral("the medium could not be decoded"));
                             }
                         });
        d.player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        open_.insert(key, d);
        return true;
    }

    bool Play(const QString& alias) override {
        const auto it = open_.find(alias.toUpper());
        if (it == open_.end() || !it->player) return false;
        if (it->player->error() != QMediaPlayer::NoError || it->player->mediaStatus() == QMediaPlayer::InvalidMedia)
            return false;
        it->state->played = true;
        it->state->clock.start();
        it->player->play();
        return true;
    }

    bool IsPlaying(const QString& alias) const override {
        const auto it = open_.find(alias.toUpper());
        if (it == open_.end() || !it->player || !it->state->played || it->state->reported) return false;
        // A play asked for before the medium was loaded counts: it starts as soon as it can.
        return it->player->playbackState() == QMediaPlayer::PlayingState &&
               it->player->mediaStatus() != QMediaPlayer::EndOfMedia;
    }

    bool Close(const QString& alias) override {
        const auto it = open_.find(alias.toUpper());
        if (it == open_.end()) return false;
        release(*it);
        open_.erase(it);
        return true;
    }

    bool CloseAll() override {
        for (Device& d : open_)
            release(d);
        open_.clear();
        return true;
    }

private:
    struct PlayState {
        QElapsedTimer clock; // since the play was accepted
        bool played = false;
        bool reported = false;
    };
    struct Device {
        QPointer<QMediaPlayer> player;
        QAudioOutput* output = nullptr;
        std::shared_ptr<PlayState> state;
    };
    static void release(Device& d) {
        if (!d.player) return;
        // A closed medium reports nothing more.
        d.state->reported = true;
        d.player->stop();
        // A player may be reporting to Qt right now; it goes once control is back in the event loop.
        d.player->deleteLater();
    }

    QMap<QString, Device> open_;
};

// The voice devices run 16-bit samples: the voice codec's input is 13-bit linear sound, which 8-bit
// samples would only coarsen. Chunk sizes on the wire do not depend on it.
QAudioFormat pcmFormat() {
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

bool fatal(QAudio::Error e) {
    return e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError;
}

template <class Device>
class QtPcm : public PcmDevice {
public:
    explicit QtPcm(const QAudioDevice& device) : device_(device, pcmFormat()) {}
    bool start(int bufferBytes) {
        device_.setBufferSize(bufferBytes);
        io_ = device_.start();
        if (!io_ || fatal(device_.error())) {
            device_.stop();
            return false;
        }
        return true;
    }
    QIODevice* io() override { return io_; }
    bool failed() const override { return fatal(device_.error()); }
    bool idle() const override { return device_.state() == QAudio::IdleState; }
    qint64 bytesFree() const override {
        if constexpr (std::is_same_v<Device, QAudioSink>)
            return device_.bytesFree();
        else
            return 0;
    }
    void stop() override { device_.stop(); }

private:
    Device device_;
    QIODevice* io_ = nullptr;
};

template <class Device>
PcmDevice* openPcm(const QAudioDevice& device, int bufferBytes) {
    if (device.isNull()) return nullptr;
    auto pcm = std::make_unique<QtPcm<Device>>(device);
    return pcm->start(bufferBytes) ? pcm.release() : nullptr;
}

} // namespace

} // namespace platform

extern "C" {

__attribute__((visibility("default"))) platform::PcmDevice* zz_qtaudio_open_pcm(bool input, int bufferBytes) {
    using namespace platform;
    return input ? openPcm<QAudioSource>(QMediaDevices::defaultAudioInput(), bufferBytes)
                 : openPcm<QAudioSink>(QMediaDevices::defaultAudioOutput(), bufferBytes);
}

__attribute__((visibility("default"))) platform::MediaInterface* zz_qtaudio_media_player() {
    // Never destroyed: players must not outlive the application object, and the program closes them
    // at its end.
    static platform::QtMedia* qt = new platform::QtMedia;
    return qt;
}

}
