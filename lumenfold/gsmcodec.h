#pragma once
// GSM 6.10 in the WAV49 layout (the Microsoft "GSM 6.10" wave format, tag 49): two 160-sample frames
// packed into one 65-byte block, so 320 samples of 8 kHz sound become 65 bytes.

#include <QByteArray>

#include <cstdint>

struct gsm_state;

namespace lumenfold {

class GsmCodec {
public:
    static constexpr int kSamplesPerBlock = 320;
    static constexpr int kBytesPerBlock = 65;

    GsmCodec();
    ~GsmCodec();
    GsmCodec(const GsmCodec&) = delete;
    GsmCodec& operator=(const GsmCodec&) = delete;

    // False when libgsm could not make its coder states.
    bool isValid() const { return enc_ && dec_; }

    // Codes whole blocks of 16-bit samples; a trailing part of a block is left out.
    QByteArray encode(const int16_t* samples, int count);
    // Decodes whole 65-byte blocks into 16-bit samples (native byte order); a trailing part is left out.
    QByteArray decode(const QByteArray& coded);

private:
    gsm_state* enc_ = nullptr;
    gsm_state* dec_ = nullptr;
};

} // namespace lumenfold
