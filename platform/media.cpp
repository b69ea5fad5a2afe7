#include "platform/media.h"

#include "platform/audiodevices.h"

namespace platform {

namespace {

// The Qt player is loaded with its module when a medium is first opened; until then nothing is open,
// and closing or asking needs no player. Without the module every medium is refused, as without a
// sound device.
class LoadingMedia : public MediaInterface {
public:
    bool Open(const QString& alias, const QString& deviceType, const QString& path) override {
        if (!player_ && !tried_) {
            tried_ = true;
            player_ = LoadedMediaPlayer();
        }
        return player_ && player_->Open(alias, deviceType, path);
    }
    bool Play(const QString& alias) override { return player_ && player_->Play(alias); }
    bool Close(const QString& alias) override { return player_ && player_->Close(alias); }
    bool CloseAll() override { return !player_ || player_->CloseAll(); }
    bool IsPlaying(const QString& alias) const override { return player_ && player_->IsPlaying(alias); }

private:
    MediaInterface* player_ = nullptr;
    bool tried_ = false;
};

MediaFailureHandler& failureHandler() {
    static MediaFailureHandler h;
    return h;
}

MediaInterface*& standIn() {
    static MediaInterface* m = nullptr;
    return m;
}

} // namespace

MediaInterface& Media() {
    if (standIn()) return *standIn();
    // Never destroyed: players must not outlive the application object, and the program closes them
    // at its end.
    static LoadingMedia* const player = new LoadingMedia;
    return *player;
}

void setMediaFailureHandler(MediaFailureHandler handler) {
    failureHandler() = std::move(handler);
}

void reportMediaFailure(const QString& alias, const QString& reason) {
    // A copy: the handler may replace itself.
    const MediaFailureHandler h = failureHandler();
    if (h) h(alias, reason);
}

void setMediaForTesting(MediaInterface* media) {
    standIn() = media;
}

} // namespace platform
