#include "platform/audiodevices.h"

#include "platform/lazylibrary.h"

namespace platform {

namespace {

// Found beside libzz_platform.so (its run path), in the build tree and when installed.
const char kModule[] = "libzz_qtaudio.so";

std::unique_ptr<PcmDevice> openPcm(bool input, int bufferBytes) {
    const auto open = reinterpret_cast<decltype(&zz_qtaudio_open_pcm)>(lazySymbol(kModule, "zz_qtaudio_open_pcm"));
    return std::unique_ptr<PcmDevice>(open ? open(input, bufferBytes) : nullptr);
}

} // namespace

std::unique_ptr<PcmDevice> OpenPcmInput(int bufferBytes) {
    return openPcm(true, bufferBytes);
}

std::unique_ptr<PcmDevice> OpenPcmOutput(int bufferBytes) {
    return openPcm(false, bufferBytes);
}

MediaInterface* LoadedMediaPlayer() {
    const auto make =
        reinterpret_cast<decltype(&zz_qtaudio_media_player)>(lazySymbol(kModule, "zz_qtaudio_media_player"));
    return make ? make() : nullptr;
}

} // namespace platform
