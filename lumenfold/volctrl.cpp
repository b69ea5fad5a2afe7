/*
 * Reads and sets the volume and mute of the default PulseAudio output with calls that block until
 * the server answers. PulseAudio itself is asynchronous, so a request is sent with a callback that
 * writes into a record on the caller's stack, and runUntil turns a private main loop until that
 * record is marked done or the time is up. open() has to succeed first: without a context, reading
 * and setting report failure. Volumes are converted between the server's scale, where
 * PA_VOLUME_NORM is full level, and 0 to 65535.
 */
#include "lumenfold/volctrl.h"

#include <QElapsedTimer>

#include "platform/lazylibrary.h"

#include <pulse/pulseaudio.h>

// The sound server's library is loaded when the mixer is first opened.
#define PULSE(fn) ZZ_LAZY_CALL("libpulse.so.0", fn)

namespace lumenfold {

namespace {
// The speakers are whatever output the sound server currently uses by default.
constexpr const char* kSpeakers = "@DEFAULT_SINK@";

struct Call {
    bool done = false;
    bool ok = false;
};

// Runs inside runUntil's dispatch step. The userdata is the Call that setValue keeps on its stack,
// so setValue waits for done before it looks at ok.
void successCallback(pa_context*, int success, void* userdata) {
    auto* c = static_cast<Call*>(userdata);
    c->ok = success != 0;
    c->done = true;
}
} // namespace

Mixer::~Mixer() {
    close();
}

// The context goes before the loop because it was created on that loop's API. Clearing both
// pointers makes a second call harmless, which open() and the destructor rely on, and makes
// isOpen() false.
void Mixer::close() {
    if (context_) {
        PULSE(pa_context_disconnect)(context_);
        PULSE(pa_context_unref)(context_);
        context_ = nullptr;
    }
    if (loop_) {
        PULSE(pa_mainloop_free)(loop_);
        loop_ = nullptr;
    }
}

// Takes done by reference because callbacks change it during the dispatch below; a copy would
// never become true. False means the time ran out or the loop reported an error.
bool Mixer::runUntil(const bool& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done) {
        const qint64 left = timeoutMs - t.elapsed();
        if (left <= 0) return false;
        // The prepare call takes microseconds, hence the factor 1000: with 2000 ms left it waits
        // at most 50 * 1000 = 50000 µs, then the time limit is checked again.
        if (PULSE(pa_mainloop_prepare)(loop_, static_cast<int>(qMin<qint64>(left, 50)) * 1000) < 0 ||
            PULSE(pa_mainloop_poll)(loop_) < 0 || PULSE(pa_mainloop_dispatch)(loop_) < 0)
            return false;
    }
    return true;
}

bool Mixer::open() {
    close();
    loop_ = PULSE(pa_mainloop_new)();
    if (!loop_) return false;
    pa_proplist* props = PULSE(pa_proplist_new)();
    PULSE(pa_proplist_sets)(props, PA_PROP_APPLICATION_NAME, "Lumenfold");
    context_ = PULSE(pa_context_new_with_proplist)(PULSE(pa_mainloop_get_api)(loop_), "Lumenfold", props);
    PULSE(pa_proplist_free)(props);
    if (!context_ || PULSE(pa_context_connect)(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        close();
        return false;
    }
    bool settled = false;
    PULSE(pa_context_set_state_callback)(
        context_,
        [](pa_context* c, void* userdata) {
            const pa_context_state_t s = PULSE(pa_context_get_state)(c);
            if (s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
                *static_cast<bool*>(userdata) = true;
        },
        &settled);
    const bool answered = runUntil(settled);
    // The callback points at the local variable settled, so it is removed before this function
    // returns; later state changes would otherwise write to a dead stack slot.
    PULSE(pa_context_set_state_callback)(context_, nullptr, nullptr);
    // A ready connection is not enough: the default output must also be readable, otherwise
    // everything is closed again and the mixer counts as not open.
    if (!answered || PULSE(pa_context_get_state)(context_) != PA_CONTEXT_READY || !readSink().ok) {
        close();
        return false;
    }
    return true;
}

// Gets a snapshot of the default output. The callback receives the output's data first and then a
// closing call with eol set, and that closing call is what ends the wait. An error also arrives as
// eol, without data, so ok stays false.
Mixer::SinkState Mixer::readSink() {
    struct Read {
        bool done = false;
        SinkState state;
    } r;
    if (!context_) return r.state;
    pa_operation* op = PULSE(pa_context_get_sink_info_by_name)(
        context_, kSpeakers,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* rd = static_cast<Read*>(userdata);
            if (eol) {
                rd->done = true;
                return;
            }
            if (info && !rd->state.ok) {
                rd->state.ok = true;
                // The average over the channels gives the one number this class works with.
                rd->state.volume = PULSE(pa_cvolume_avg)(&info->volume);
                rd->state.channels = info->volume.channels;
                rd->state.mute = info->mute != 0;
            }
        },
        &r);
    if (!op) return SinkState{};
    const bool answered = runUntil(r.done);
    PULSE(pa_operation_unref)(op);
    return answered ? r.state : SinkState{};
}

bool Mixer::FindMixerControl(int32_t componentType, uint32_t controlType, MixerControl& control) {
    if (!context_ || componentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) return false;
    if (controlType != MIXERCONTROL_CONTROLTYPE_VOLUME && controlType != MIXERCONTROL_CONTROLTYPE_MUTE) return false;
    if (!readSink().ok) return false;
    control.controlType = controlType;
    control.minimum = 0;
    control.maximum = controlType == MIXERCONTROL_CONTROLTYPE_VOLUME ? 65535 : 1;
    return true;
}

// Asks the server anew on each call, so changes made by other programs are seen. Failure gives -1,
// which lies outside both controls' ranges.
int32_t Mixer::GetMixerControlValue(const MixerControl& control) {
    const SinkState s = readSink();
    if (!s.ok) return -1;
    if (control.controlType == MIXERCONTROL_CONTROLTYPE_MUTE) return s.mute ? 1 : 0;
    if (control.controlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return -1;
    // Amplified levels above the device's full level read as full.
    const uint64_t v = (uint64_t(s.volume) * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    // With PA_VOLUME_NORM at 65536, a level of 65536 gives 65535, and an amplified 98304 gives
    // 98303, which is cut to 65535.
    return static_cast<int32_t>(qMin<uint64_t>(v, 65535));
}

bool Mixer::setValue(const MixerControl& control, int32_t value) {
    if (!context_) return false;
    Call call;
    pa_operation* op = nullptr;
    if (control.controlType == MIXERCONTROL_CONTROLTYPE_MUTE) {
        op = PULSE(pa_context_set_sink_mute_by_name)(context_, kSpeakers, value != 0, successCallback, &call);
    } else if (control.controlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
        const SinkState s = readSink();
        if (!s.ok || s.channels == 0) return false;
        const int32_t clamped = qBound(0, value, 65535);
        // Adding half the divisor rounds to nearest: 65535 becomes 65536, and 32768 becomes 32769,
        // which GetMixerControlValue turns back into 32768. The 64-bit product is needed because
        // it exceeds 32 bits.
        const auto pv = static_cast<pa_volume_t>((uint64_t(clamped) * PA_VOLUME_NORM + 65535 / 2) / 65535);
        pa_cvolume cv;
        // The volume needs one entry per channel, which is why the output is read first. All
        // channels get the same level, so a previous left-right balance is lost.
        PULSE(pa_cvolume_set)(&cv, s.channels, pv);
        op = PULSE(pa_context_set_sink_volume_by_name)(context_, kSpeakers, &cv, successCallback, &call);
    }
    // Still null when the control type is neither of the two, or when the request could not be
    // sent.
    if (!op) return false;
    const bool answered = runUntil(call.done);
    PULSE(pa_operation_unref)(op);
    return answered && call.ok;
}

} // namespace lumenfold
