#include "platform/audiodevices.h"

#include "platform/lazylibrary.h"

#include <dlfcn.h>

#include <string>

namespace platform {

namespace {

// Beside libzz_platform.so, in the build tree and when installed. Named by its full path: dlopen would
// search the run path of its caller, which is not this library when a sanitizer intercepts the call.
const char* modulePath() {
    static const std::string path = [] {
        const std::string name = "libzz_qtaudio.so";
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&OpenPcmInput), &info) && info.dli_fname) {
            const std::string self = info.dli_fname;
            const auto slash = self.rfind('/');
            if (slash != std::string::npos) return self.substr(0, slash + 1) + name;
        }
        return name;
    }();
    return path.c_str();
}

std::unique_ptr<PcmDevice> openPcm(bool input, int bufferBytes) {
    const auto open =
        reinterpret_cast<decltype(&zz_qtaudio_open_pcm)>(lazySymbol(modulePath(), "zz_qtaudio_open_pcm"));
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
        reinterpret_cast<decltype(&zz_qtaudio_media_player)>(lazySymbol(modulePath(), "zz_qtaudio_media_player"));
    return make ? make() : nullptr;
}

} // namespace platform
