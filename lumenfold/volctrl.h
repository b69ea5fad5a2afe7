#pragma once
// The speakers' mixer: the default output device of the sound server (PulseAudio), with its volume
// and mute seen as the two controls of the speakers' line. Values are one number for all channels,
// the volume from 0 to 65535 (65535 is the device's full, unamplified level), the mute 1 or 0.

#include <QByteArray>

#include <cstdint>

struct pa_mainloop;
struct pa_context;

namespace lumenfold {

constexpr int32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;

struct MixerControl {
    uint32_t controlType = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

class Mixer {
public:
    Mixer() = default;
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Connects to the sound server; false when there is none or it has no output device.
    bool open();
    bool isOpen() const { return context_ != nullptr; }

    bool FindMixerControl(int32_t componentType, uint32_t controlType, MixerControl& control);
    int32_t GetMixerControlValue(const MixerControl& control);
    bool SetMixerVolume(const MixerControl& control, int32_t value) { return setValue(control, value); }
    bool SetMixerMute(const MixerControl& control, int32_t value) { return setValue(control, value); }

private:
    struct SinkState {
        bool ok = false;
        uint32_t volume = 0;
        uint8_t channels = 0;
        bool mute = false;
    };
    bool setValue(const MixerControl& control, int32_t value);
    SinkState readSink();
    bool runUntil(const bool& done, int timeoutMs = 2000);
    void close();

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace lumenfold
