#include "lumenfold/gsmcodec.h"

#include "platform/lazylibrary.h"

#include <gsm.h>

// libgsm is loaded with the first voice coder.
#define GSM(fn) ZZ_LAZY_CALL("libgsm.so.1", fn)

namespace lumenfold {

namespace {
gsm makeWav49() {
    gsm g = GSM(gsm_create)();
    if (g) {
        int one = 1;
        GSM(gsm_option)(g, GSM_OPT_WAV49, &one);
    }
    return g;
}
} // namespace

GsmCodec::GsmCodec() : enc_(makeWav49()), dec_(makeWav49()) {}

GsmCodec::~GsmCodec() {
    if (enc_) GSM(gsm_destroy)(enc_);
    if (dec_) GSM(gsm_destroy)(dec_);
}

QByteArray GsmCodec::encode(const int16_t* samples, int count) {
    const int blocks = count / kSamplesPerBlock;
    QByteArray out(blocks * kBytesPerBlock, '\0');
    if (!enc_) return out;
    auto* dst = reinterpret_cast<gsm_byte*>(out.data());
    // libgsm keeps the block's shared nibble between the two calls: the first frame writes 32 bytes,
    // the second 33.
    for (int b = 0; b < blocks; ++b) {
        auto* pcm = const_cast<gsm_signal*>(samples + b * kSamplesPerBlock);
        GSM(gsm_encode)(enc_, pcm, dst);
        GSM(gsm_encode)(enc_, pcm + 160, dst + 32);
        dst += kBytesPerBlock;
    }
    return out;
}

QByteArray GsmCodec::decode(const QByteArray& coded) {
    const int blocks = static_cast<int>(coded.size() / kBytesPerBlock);
    QByteArray out(blocks * kSamplesPerBlock * static_cast<int>(sizeof(int16_t)), '\0');
    if (!dec_) return out;
    auto* src = reinterpret_cast<gsm_byte*>(const_cast<char*>(coded.constData()));
    auto* pcm = reinterpret_cast<gsm_signal*>(out.data());
    // Reading is the mirror image: the first frame takes 33 bytes, the second starts at byte 33.
    for (int b = 0; b < blocks; ++b) {
        GSM(gsm_decode)(dec_, src, pcm);
        GSM(gsm_decode)(dec_, src + 33, pcm + 160);
        src += kBytesPerBlock;
        pcm += kSamplesPerBlock;
    }
    return out;
}

} // namespace lumenfold
