/*
 * Builds and reads voice datagrams as byte strings, and converts hexadecimal and binary text.
 * BuildVoicePacketInto lays out the parts and closes them with ByteSum's check byte;
 * ReadVoicePacketView tests that same layout and returns views, which ReadVoicePacket turns into
 * copies. VoiceDataLength finds where the sound ends in a decrypted payload that still carries its
 * zero fill. The functions share no state.
 */
#include "voicewire/voicedatagram.h"

namespace voicewire {

QByteArray ConcatBytes(const QByteArray& a, const QByteArray& b) {
    return a + b;
}

// Unlike BytesToText, the result has the full count even when the bytes run out: start 4 and count
// 5 on 6 bytes give 2 bytes and 3 zeros.
QByteArray SliceBytes(const QByteArray& bytes, int start, int count) {
    if (count <= 0 || start < 0 || start >= bytes.size()) return {};
    QByteArray out(count, '\0');
    const qsizetype have = qMin<qsizetype>(count, bytes.size() - start);
    memcpy(out.data(), bytes.constData() + start, static_cast<size_t>(have));
    return out;
}

QByteArray BytesToText(const QByteArray& bytes, int start, int count) {
    if (start < 0 || start >= bytes.size() || count <= 0) return {};
    return bytes.mid(start, count);
}

QByteArray HexTextToBytes(const QString& hex) {
    QByteArray out;
    if (hex.isEmpty()) return out;
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        // Pairs are taken from the left, so with an odd length the last digit stands alone under a
        // high nibble of 0: "1f3" gives 0x1f, 0x03.
        const int hi = i + 1 < hex.size() ? digit(hex[i]) : 0;
        const int lo = digit(i + 1 < hex.size() ? hex[i + 1] : hex[i]);
        if (hi < 0 || lo < 0) return {};
        out.append(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

int ByteSum(QByteArrayView bytes, bool withoutLast) {
    // An empty view with withoutLast makes n -1; no loop over the bytes runs and the sum is 0.
    const qsizetype n = withoutLast ? bytes.size() - 1 : bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Only the sum modulo 256 counts, so sixteen byte-wide lanes that wrap lose nothing; a fixed-width inner
    // loop is one vector add per 16 bytes even where the compiler does not vectorise loops of unknown length.
    unsigned char lanes[16] = {};
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16)
        for (int k = 0; k < 16; ++k)
            lanes[k] = static_cast<unsigned char>(lanes[k] + p[i + k]);
    unsigned sum = 0;
    for (const unsigned char lane : lanes)
        sum += lane;
    for (; i < n; ++i)
        sum += p[i];
    return static_cast<int>(sum & 0xff);
}

namespace {
// Highest bit first: 5 in width 8 gives "00000101".
QString bits(int value, int width) {
    QString s(width, QLatin1Char('0'));
    for (int i = 0; i < width; ++i) {
        if (value & (1 << (width - 1 - i))) s[i] = QLatin1Char('1');
    }
    return s;
}

int readBits(const QString& text, int width) {
    // Short text is filled on the left, so "101" reads as 5; text longer than width is cut to its
    // first width characters.
    const QString padded = text.rightJustified(width, QLatin1Char('0'), true);
    int v = 0;
    for (int i = 0; i < width; ++i) {
        if (padded[i] != QLatin1Char('0')) v |= 1 << (width - 1 - i);
    }
    return v;
}
} // namespace

QString ByteToBinaryText(int value) {
    return bits(value & 0xff, 8);
}
QString WordToBinaryText(int value) {
    return bits(value & 0xffff, 16);
}
int BinaryTextToByte(const QString& text) {
    return readBits(text, 8);
}

int16_t BinaryTextToWord(const QString& text, bool* ok) {
    const int v = readBits(text, 16);
    if (ok) *ok = v <= 0x7fff;
    // A failure returns 0, which is also the reading of "0"; only ok tells them apart.
    return v <= 0x7fff ? static_cast<int16_t>(v) : int16_t(0);
}

bool BuildVoicePacketInto(QByteArray& out, int Type, int OrderId, QByteArrayView VoiceTag, QByteArrayView Source,
                          QByteArrayView Target, QByteArrayView Data) {
    // The bounds are what the header fields can hold: one byte for type, order id and both name
    // lengths, two for the data length.
    const bool fits = Type >= 0 && Type <= 255 && OrderId >= 0 && OrderId <= 255 && VoiceTag.size() == 4 &&
                      Source.size() <= 255 && Target.size() <= 255 && Data.size() <= 65535;
    if (!fits) {
        out.clear();
        return false;
    }
    const qsizetype s = Source.size(), t = Target.size(), d = Data.size();
    out.resize(11 + s + t + d);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = static_cast<unsigned char>(Type);
    p[1] = static_cast<unsigned char>(OrderId);
    memcpy(p + 2, VoiceTag.data(), 4);
    p[6] = static_cast<unsigned char>(s);
    p[7] = static_cast<unsigned char>(t);
    // 650 bytes of data give 2 and 138 here; the reader gets 2 * 256 + 138 = 650 back.
    p[8] = static_cast<unsigned char>(d >> 8);
    p[9] = static_cast<unsigned char>(d & 0xff);
    // memcpy wants real pointers even for no bytes, and an empty view may have none.
    if (s) memcpy(p + 10, Source.data(), size_t(s));
    if (t) memcpy(p + 10 + s, Target.data(), size_t(t));
    if (d) memcpy(p + 10 + s + t, Data.data(), size_t(d));
    // The check byte's own place still holds leftover storage, so the sum leaves it out and has to
    // come after all the other writes.
    p[10 + s + t + d] = static_cast<unsigned char>(ByteSum(out, true));
    return true;
}

QByteArray BuildVoicePacket(int Type, int OrderId, const QByteArray& VoiceTag, const QByteArray& Source,
                            const QByteArray& Target, const QByteArray& Data, bool* ok) {
    QByteArray p;
    const bool fits = BuildVoicePacketInto(p, Type, OrderId, VoiceTag, Source, Target, Data);
    if (ok) *ok = fits;
    return p;
}

std::optional<VoiceDatagramView> ReadVoicePacketView(QByteArrayView datagram, std::optional<QByteArrayView> requiredTag) {
    // A datagram too short for its own header is dropped like any other malformed one.
    if (datagram.size() < 11) return std::nullopt;
    auto byte = [&](qsizetype i) { return static_cast<int>(static_cast<unsigned char>(datagram[i])); };
    const int s = byte(6), t = byte(7);
    const int d = byte(8) * 256 + byte(9);
    if (d > kMaxReadDataLength) return std::nullopt;
    // This must hold before anything is sliced: with S 5, T 3 and D 325 the datagram has to be 344
    // bytes, and the slices below then lie inside it.
    if (datagram.size() != s + t + d + 11) return std::nullopt;
    if (requiredTag && datagram.sliced(2, 4) != *requiredTag) return std::nullopt;
    if (ByteSum(datagram, true) != byte(datagram.size() - 1)) return std::nullopt;
    VoiceDatagramView v;
    v.type = byte(0);
    v.orderId = byte(1);
    v.tag = datagram.sliced(2, 4);
    v.source = datagram.sliced(10, s);
    v.target = datagram.sliced(10 + s, t);
    v.data = datagram.sliced(10 + s + t, d);
    return v;
}

std::optional<VoiceDatagram> ReadVoicePacket(const QByteArray& datagram, const std::optional<QByteArray>& requiredTag) {
    std::optional<QByteArrayView> tag;
    if (requiredTag) tag = *requiredTag;
    const std::optional<VoiceDatagramView> v = ReadVoicePacketView(datagram, tag);
    if (!v) return std::nullopt;
    return VoiceDatagram{v->type, v->orderId, v->tag.toByteArray(), v->source.toByteArray(), v->target.toByteArray(),
                         v->data.toByteArray()};
}

qsizetype VoiceDataLength(QByteArrayView plain) {
    const qsizetype n = plain.size();
    const qsizetype whole = n / kVoiceChunkBytes * kVoiceChunkBytes;
    // 336 decrypted bytes hold 325 of sound, as 325 > 320. Without the test for whole > 0, a
    // payload under 16 bytes would return 0 here and lose everything.
    if (whole > 0 && whole > n - 16) return whole;
    qsizetype end = n;
    // The limit of 15 is the longest fill, so a block of sixteen zeros keeps one byte.
    while (end > 0 && n - end < 15 && plain[end - 1] == '\0')
        --end;
    return end;
}

QByteArray VoiceDataFromDecrypted(const QByteArray& plain) {
    return plain.left(VoiceDataLength(plain));
}

} // namespace voicewire
