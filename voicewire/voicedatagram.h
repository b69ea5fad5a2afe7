#pragma once
// The channel voice datagram and the byte helpers that build and read it:
//   type(1) order id(1) voice tag(4) source length S(1) target length T(1) data length D(2, high byte first)
//   source(S) target(T) data(D) check byte(1, the sum of all bytes before it, modulo 256)
// Source and target are byte strings, one byte per character.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace voicewire {

enum VoiceType : int {
    VoiceRelayHello = 0, // client to relay: registration and keepalive
    VoicePlain = 3,
    VoiceKey1 = 83,
    VoiceKey2 = 163,
    PlayerKeepalive = 199,
    PlayerQuit = 200,
};

constexpr int kVoiceChunkBytes = 325;
// Readers take declared data lengths up to this only.
constexpr int kMaxReadDataLength = 32767;

// ---- byte helpers (arrays indexed from 0) ----
QByteArray ConcatBytes(const QByteArray& a, const QByteArray& b);
// Exactly count bytes from start on, zeros past the end; empty when start is past the end or count is 0.
QByteArray SliceBytes(const QByteArray& bytes, int start, int count);
// At most count bytes from start on, stopping at the end; empty when start is past the end.
QByteArray BytesToText(const QByteArray& bytes, int start, int count);
// Byte strings already hold one byte per character.
inline QByteArray TextToBytes(const QByteArray& text) {
    return text;
}
// One byte per pair of hexadecimal digits; empty when the text is empty or any pair is not hexadecimal.
// A lone last digit counts as its own low nibble pair ("a" reads as 0x0a).
QByteArray HexTextToBytes(const QString& hex);
int ByteSum(QByteArrayView bytes, bool withoutLast = false);
QString ByteToBinaryText(int value);
QString WordToBinaryText(int value);
// Left-padded with "0"; every character other than "0" is a set bit.
int BinaryTextToByte(const QString& text);
// As BinaryTextToByte over 16 characters; a set top bit does not fit and fails (ok false).
int16_t BinaryTextToWord(const QString& text, bool* ok = nullptr);

// ---- datagram ----
struct VoiceDatagram {
    int type = 0;
    int orderId = 0;
    QByteArray tag; // 4 bytes
    QByteArray source;
    QByteArray target;
    QByteArray data;
};

// The whole datagram, check byte included. Fails (empty result, ok false) when type or order id lie
// outside 0-255, the tag is not 4 bytes, a source or target is longer than 255 bytes, or the data
// longer than 65535 bytes.
QByteArray BuildVoicePacket(int Type, int OrderId, const QByteArray& VoiceTag, const QByteArray& Source,
                            const QByteArray& Target, const QByteArray& Data, bool* ok = nullptr);

// The same into `out`, whose storage is reused: no allocation once it has held a datagram this long. The views
// must not lie inside `out`. On failure `out` is emptied.
bool BuildVoicePacketInto(QByteArray& out, int Type, int OrderId, QByteArrayView VoiceTag, QByteArrayView Source,
                          QByteArrayView Target, QByteArrayView Data);

// A datagram read in place: its parts are views of the bytes it was read from, valid as long as they are.
struct VoiceDatagramView {
    int type = 0;
    int orderId = 0;
    QByteArrayView tag, source, target, data;
};

// Reads a datagram with the checks every reader makes: long enough to hold its header, a data length
// a reader takes, a total length of exactly S + T + D + 11, the tag when one is required, and the check
// byte. Anything that fails gives no datagram.
std::optional<VoiceDatagram> ReadVoicePacket(const QByteArray& datagram,
                                             const std::optional<QByteArray>& requiredTag = std::nullopt);
// The same checks, copying nothing.
std::optional<VoiceDatagramView> ReadVoicePacketView(QByteArrayView datagram,
                                                     std::optional<QByteArrayView> requiredTag = std::nullopt);

// The voice data of a decrypted zero-filled payload. Chunks are whole 325-byte units, and the fill is
// less than one 16-byte block, so the data end at the one multiple of 325 within the last block;
// a chunk's own trailing zero bytes are sound and stay. Other payloads lose only their fill of zeros
// (at most 15 bytes).
QByteArray VoiceDataFromDecrypted(const QByteArray& plain);
// How many of the payload's bytes VoiceDataFromDecrypted keeps.
qsizetype VoiceDataLength(QByteArrayView plain);

} // namespace voicewire
