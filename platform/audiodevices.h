#pragma once
// The sound devices for voice: 16-bit mono sound at 8 kHz from the default input or to the default
// output. Qt Multimedia, and the sound server's library under it, live in a module of their own
// (libzz_qtaudio.so) that is loaded on the first use of a device or a media player: a session that
// plays no sound never maps them.

#include <QtGlobal>

#include <memory>

class QIODevice;

namespace platform {

class MediaInterface;

class PcmDevice {
public:
    virtual ~PcmDevice() = default;
    // The started device: read what was captured, or write what is to be played.
    virtual QIODevice* io() = 0;
    // The device failed for good (it could not open, or reading or writing it failed).
    virtual bool failed() const = 0;
    // An output that has played everything it was given.
    virtual bool idle() const = 0;
    // Room in an output's buffer, in bytes.
    virtual qint64 bytesFree() const = 0;
    virtual void stop() = 0;
};

// A started device with the given buffer size; null when there is no such device or it cannot start.
std::unique_ptr<PcmDevice> OpenPcmInput(int bufferBytes);
std::unique_ptr<PcmDevice> OpenPcmOutput(int bufferBytes);

// The media player of the module; null when the module cannot be loaded.
MediaInterface* LoadedMediaPlayer();

} // namespace platform

// What the module exports, looked up by these names.
extern "C" {
platform::PcmDevice* zz_qtaudio_open_pcm(bool input, int bufferBytes);
platform::MediaInterface* zz_qtaudio_media_player();
}
