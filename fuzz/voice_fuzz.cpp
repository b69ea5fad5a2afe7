// Voice datagrams as a peer or the relay sends them, their decrypted payloads, and ciphertext under any
// key, checking what must hold for any input: a datagram that reads builds back to the same bytes, the
// fill taken off a payload is zeros only, and the cipher gives back what it was given.
#include "fuzz/support.h"
#include "voicewire/rijndael.h"
#include "voicewire/voicedatagram.h"
#include "voip/frmhost.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void datagram(uint8_t mode, const QByteArray& bytes) {
    std::optional<QByteArray> tag;
    if (mode & 0x10) tag = QByteArray("\x0a\x0b\x0c\x0d", 4);
    const auto v = voicewire::ReadVoicePacket(bytes, tag);
    if (v) {
        bool ok = false;
        check(voicewire::BuildVoicePacket(v->type, v->orderId, v->tag, v->source, v->target, v->data, &ok) == bytes);
        check(ok);
    }
    // The player's receive path, on a clock that the input moves on.
    static double now = 1e9;
    frmHost host(QStringLiteral("/p 0"));
    host.clock = [](bool) { return now; };
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int len = 11 + uchar(bytes[at]) % 64;
        host.UDPPlay_DataIn(bytes.mid(at + 1, len), QStringLiteral("127.0.0.1"), 1);
        now += (mode >> 5) * 0.25;
        host.TimerPlayBuffer_Timer();
        at += len + 1;
    }
    host.UDPPlay_DataIn(bytes, QStringLiteral("127.0.0.1"), 1);
}

void payload(const QByteArray& bytes) {
    const QByteArray data = voicewire::VoiceDataFromDecrypted(bytes);
    check(bytes.startsWith(data));
    check(bytes.size() - data.size() < 16);
    if (data.size() % voicewire::kVoiceChunkBytes != 0 || data.isEmpty())
        for (qsizetype i = data.size(); i < bytes.size(); ++i)
            check(bytes[i] == '\0');
}

void cipher(uint8_t mode, const QByteArray& bytes) {
    static const int bits[] = {128, 192, 256, 100};
    const int keyBits = bits[(mode >> 3) & 3];
    cRijndael aes;
    CipherError error;
    aes.SetCipherKey(bytes.left(32), keyBits, &error);
    const bool keyed = !error;
    const QByteArray rest = bytes.mid(32);
    const int append = (mode & 0x20) ? 1 : 0;
    QByteArray plain;
    aes.ArrayDecrypt(plain, rest, append, &error);
    QByteArray sealed;
    if (keyed && aes.ArrayEncrypt(rest, sealed, append, &error) == 0 && !error) {
        QByteArray back;
        check(aes.ArrayDecrypt(back, sealed, append, &error) == 0);
        if (append)
            check(back == rest);
        else
            check(back.startsWith(rest) && back.size() - rest.size() < 16);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: windows that outlive a run must not meet a destroyed application at exit.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (mode % 3) {
    case 0:
        datagram(mode, bytes);
        break;
    case 1:
        payload(bytes);
        break;
    case 2:
        cipher(mode, bytes);
        break;
    }
    // Most inputs end with more heap blocks than they began with (Qt keeps some of what a host made).
    checkLeaksEvery(1024);
    return 0;
}
