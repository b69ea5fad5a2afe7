#include "voicewire/rijndael.h"

#include <QFile>

#include <cstring>

namespace {

uint8_t xtime(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}
uint32_t rotl8(uint32_t w) {
    return (w << 8) | (w >> 24);
}
uint32_t rotr8(uint32_t w) {
    return (w >> 8) | (w << 24);
}
uint32_t load(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
void store(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}
uint8_t b(uint32_t w, int row) {
    return static_cast<uint8_t>(w >> (8 * row));
}

void setError(CipherError* error, int number, const QString& description) {
    if (error) *error = CipherError{number, description};
}

// The pass phrase's bytes in Windows-1252; characters it cannot hold become "?".
QByteArray toWindows1252(const QString& text) {
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            for (int i = 0; i < 32; ++i) {
                if (high[i] && high[i] == u) byte = static_cast<char>(0x80 + i);
            }
        }
        out.append(byte);
    }
    return out;
}

} // namespace

cRijndael::cRijndael() {
    // GF(2^8) exponents and logarithms over the generator 3.
    uint8_t pow[256], log[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        pow[i] = x;
        log[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(x ^ xtime(x));
    }
    pow[255] = pow[0];
    auto mul = [&](uint8_t a, uint8_t c) -> uint8_t {
        if (!a || !c) return 0;
        return pow[(log[a] + log[c]) % 255];
    };
    uint8_t sbox[256], inv[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = i ? pow[255 - log[i]] : 0; // multiplicative inverse
        uint8_t s = v;
        for (int k = 1; k <= 4; ++k)
            s ^= static_cast<uint8_t>((v << k) | (v >> (8 - k)));
        s ^= 0x63;
        sbox[i] = s;
        inv[s] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = sbox[i], r = inv[i];
        Sbox_[i] = s * 0x01010101u;
        InvSbox_[i] = r * 0x01010101u;
        const uint32_t f = mul(s, 2) | (s << 8) | (s << 16) | (uint32_t(mul(s, 3)) << 24);
        const uint32_t d = mul(r, 14) | (mul(r, 9) << 8) | (mul(r, 13) << 16) | (uint32_t(mul(r, 11)) << 24);
        Fwd_[0][i] = f;
        Inv_[0][i] = d;
        for (int k = 1; k < 4; ++k) {
            Fwd_[k][i] = rotl8(Fwd_[k - 1][i]);
            Inv_[k][i] = rotl8(Inv_[k - 1][i]);
        }
    }
    uint8_t rc = 1;
    for (auto& r : Rcon_) {
        r = rc;
        rc = xtime(rc);
    }
}

int32_t cRijndael::SetCipherKey(const QByteArray& pass, int32_t KeyBits, CipherError* error) {
    if (KeyBits != 128 && KeyBits != 192 && KeyBits != 256) {
        setError(error, 1, QStringLiteral("cRijndael.SetCipherKey - Illegal KeyBits Value"));
        return 1;
    }
    const int Nk = KeyBits / 32;
    if (pass.size() < Nk * 4) {
        setError(error, 9, QStringLiteral("Subscript out of range"));
        return 9;
    }
    const int Nr = Nk + 6;
    const int total = 4 * (Nr + 1);
    std::array<uint32_t, 60> w{};
    const auto* key = reinterpret_cast<const uint8_t*>(pass.constData());
    for (int i = 0; i < Nk; ++i)
        w[i] = load(key + 4 * i);
    auto subWord = [&](uint32_t v) {
        return (Sbox_[b(v, 0)] & 0xff) | (Sbox_[b(v, 1)] & 0xff00) | (Sbox_[b(v, 2)] & 0xff0000) |
               (Sbox_[b(v, 3)] & 0xff000000);
    };
    for (int i = Nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        if (i % Nk == 0)
            t = subWord(rotr8(t)) ^ Rcon_[i / Nk - 1];
        else if (Nk > 6 && i % Nk == 4)
            t = subWord(t);
        w[i] = w[i - Nk] ^ t;
    }
    EncKey_ = w;
    // Equivalent inverse cipher: rounds in reverse order, InvMixColumns on all but the first and last.
    for (int r = 0; r <= Nr; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint32_t k = w[4 * (Nr - r) + c];
            if (r > 0 && r < Nr)
                k = Inv_[0][Sbox_[b(k, 0)] & 0xff] ^ Inv_[1][Sbox_[b(k, 1)] & 0xff] ^ Inv_[2][Sbox_[b(k, 2)] & 0xff] ^
                    Inv_[3][Sbox_[b(k, 3)] & 0xff];
            DecKey_[4 * r + c] = k;
        }
    }
    Nr_ = Nr;
    return 0;
}

int32_t cRijndael::SetCipherKeyString(const QString& PassPhrase, int32_t KeyBits, CipherError* error) {
    QByteArray key = toWindows1252(PassPhrase).left(32);
    key.append(32 - key.size(), '\0');
    return SetCipherKey(key, KeyBits, error);
}

void cRijndael::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const uint32_t* rk = EncKey_.data();
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    const auto& T0 = Fwd_[0];
    const auto& T1 = Fwd_[1];
    const auto& T2 = Fwd_[2];
    const auto& T3 = Fwd_[3];
    for (int r = 1; r < Nr_; ++r) {
        rk += 4;
        const uint32_t t0 = T0[b(s0, 0)] ^ T1[b(s1, 1)] ^ T2[b(s2, 2)] ^ T3[b(s3, 3)] ^ rk[0];
        const uint32_t t1 = T0[b(s1, 0)] ^ T1[b(s2, 1)] ^ T2[b(s3, 2)] ^ T3[b(s0, 3)] ^ rk[1];
        const uint32_t t2 = T0[b(s2, 0)] ^ T1[b(s3, 1)] ^ T2[b(s0, 2)] ^ T3[b(s1, 3)] ^ rk[2];
        const uint32_t t3 = T0[b(s3, 0)] ^ T1[b(s0, 1)] ^ T2[b(s1, 2)] ^ T3[b(s2, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [&](uint32_t a, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t k) {
        return ((Sbox_[b(a, 0)] & 0xff) | (Sbox_[b(c1, 1)] & 0xff00) | (Sbox_[b(c2, 2)] & 0xff0000) |
                (Sbox_[b(c3, 3)] & 0xff000000)) ^
               k;
    };
    store(out, last(s0, s1, s2, s3, rk[0]));
    store(out + 4, last(s1, s2, s3, s0, rk[1]));
    store(out + 8, last(s2, s3, s0, s1, rk[2]));
    store(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void cRijndael::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    const uint32_t* rk = DecKey_.data();
    uint32_t s0 = load(in) ^ rk[0], s1 = load(in + 4) ^ rk[1], s2 = load(in + 8) ^ rk[2], s3 = load(in + 12) ^ rk[3];
    const auto& I0 = Inv_[0];
    const auto& I1 = Inv_[1];
    const auto& I2 = Inv_[2];
    const auto& I3 = Inv_[3];
    for (int r = 1; r < Nr_; ++r) {
        rk += 4;
        const uint32_t t0 = I0[b(s0, 0)] ^ I1[b(s3, 1)] ^ I2[b(s2, 2)] ^ I3[b(s1, 3)] ^ rk[0];
        const uint32_t t1 = I0[b(s1, 0)] ^ I1[b(s0, 1)] ^ I2[b(s3, 2)] ^ I3[b(s2, 3)] ^ rk[1];
        const uint32_t t2 = I0[b(s2, 0)] ^ I1[b(s1, 1)] ^ I2[b(s0, 2)] ^ I3[b(s3, 3)] ^ rk[2];
        const uint32_t t3 = I0[b(s3, 0)] ^ I1[b(s2, 1)] ^ I2[b(s1, 2)] ^ I3[b(s0, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [&](uint32_t a, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t k) {
        return ((InvSbox_[b(a, 0)] & 0xff) | (InvSbox_[b(c1, 1)] & 0xff00) | (InvSbox_[b(c2, 2)] & 0xff0000) |
                (InvSbox_[b(c3, 3)] & 0xff000000)) ^
               k;
    };
    store(out, last(s0, s3, s2, s1, rk[0]));
    store(out + 4, last(s1, s0, s3, s2, rk[1]));
    store(out + 8, last(s2, s1, s0, s3, rk[2]));
    store(out + 12, last(s3, s2, s1, s0, rk[3]));
}

bool cRijndael::BlockEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t plainOffset,
                             int32_t cipherOffset) {
    return cipherOneBlock(plaintext, plainOffset, ciphertext, cipherOffset, &cRijndael::EncryptBlock);
}

bool cRijndael::BlockDecrypt(QByteArray& plaintext, const QByteArray& ciphertext, int32_t plainOffset,
                             int32_t cipherOffset) {
    return cipherOneBlock(ciphertext, cipherOffset, plaintext, plainOffset, &cRijndael::DecryptBlock);
}

bool cRijndael::cipherOneBlock(const QByteArray& from, int32_t fromOffset, QByteArray& to, int32_t toOffset,
                               void (cRijndael::*cipher)(const uint8_t*, uint8_t*) const) const {
    // Widened before adding, so that an offset near the top of its range cannot wrap past the check.
    const auto fits = [](const QByteArray& bytes, int32_t offset) {
        return offset >= 0 && qsizetype(offset) + 16 <= bytes.size();
    };
    if (Nr_ == 0 || !fits(from, fromOffset) || !fits(to, toOffset)) return false;
    uint8_t block[16];
    std::memcpy(block, from.constData() + fromOffset, 16);
    (this->*cipher)(block, block);
    std::memcpy(to.data() + toOffset, block, 16);
    return true;
}

void cRijndael::encryptBytes(uint8_t* p, qsizetype n) const {
    for (qsizetype i = 0; i + 16 <= n; i += 16)
        EncryptBlock(p + i, p + i);
}

void cRijndael::decryptBytes(uint8_t* p, qsizetype n) const {
    for (qsizetype i = 0; i + 16 <= n; i += 16)
        DecryptBlock(p + i, p + i);
}

int32_t cRijndael::ArrayEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t appendsize,
                                CipherError* error) {
    const qsizetype n = plaintext.size();
    if (n == 0 && appendsize == 0) {
        setError(error, 9, QStringLiteral("Subscript out of range"));
        return 9;
    }
    const qsizetype size = appendsize ? (n / 16 + 1) * 16 : (n + 15) / 16 * 16;
    QByteArray out(size, '\0');
    std::memcpy(out.data(), plaintext.constData(), static_cast<size_t>(n));
    if (appendsize) out[size - 1] = static_cast<char>(n % 16);
    encryptBytes(reinterpret_cast<uint8_t*>(out.data()), size);
    ciphertext = out;
    return 0;
}

int32_t cRijndael::ArrayDecrypt(QByteArray& plaintext, const QByteArray& ciphertext, int32_t appendsize,
                                CipherError* error) {
    const qsizetype n = ciphertext.size();
    if (n == 0) {
        setError(error, 9, QStringLiteral("Subscript out of range"));
        return 9;
    }
    if (n % 16 != 0) {
        notify(QStringLiteral("ciphertext size not a multiple of block size"));
        return -1;
    }
    QByteArray out = ciphertext;
    decryptBytes(reinterpret_cast<uint8_t*>(out.data()), n);
    plaintext = out;
    if (!appendsize) return 0;
    const int last = static_cast<unsigned char>(plaintext[n - 1]);
    if (last > 15) {
        notify(QStringLiteral("warning - incorrect length field"));
        return 1;
    }
    plaintext.truncate(n - 16 + last);
    return 0;
}

int32_t cRijndael::FileEncrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                               CipherError* error) {
    QFile in(PlaintextFileName);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, 53, QStringLiteral("File not found"));
        return 53;
    }
    QFile out(CiphertextFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    const qint64 L = in.size();
    qint64 remaining = (L / 16 + 1) * 16;
    QByteArray piece;
    while (remaining > kFilePiece) {
        piece = in.read(kFilePiece);
        piece.append(kFilePiece - piece.size(), '\0');
        encryptBytes(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
        if (out.write(piece) != piece.size()) {
            setError(error, 75, QStringLiteral("Path/File access error"));
            return 75;
        }
        remaining -= kFilePiece;
    }
    piece = QByteArray(remaining, '\0');
    const QByteArray rest = in.read(remaining);
    std::memcpy(piece.data(), rest.constData(), static_cast<size_t>(qMin<qsizetype>(rest.size(), remaining - 1)));
    piece[remaining - 1] = static_cast<char>(L % 16);
    encryptBytes(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
    // The last bytes may still sit in the file's buffer: a full disk shows only when they go out.
    if (out.write(piece) != piece.size() || !out.flush()) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    return 0;
}

int32_t cRijndael::FileDecrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                               CipherError* error) {
    QFile in(CiphertextFileName);
    if (!in.exists()) {
        setError(error, 53, QStringLiteral("File not found"));
        return 53;
    }
    const qint64 L = in.size();
    if (L == 0 || L % 16 != 0) {
        notify(QStringLiteral("File Size Error - ciphertext file not a multiple of block size"));
        return 1;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    QFile out(PlaintextFileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    qint64 remaining = L;
    QByteArray piece;
    while (remaining > kFilePiece) {
        piece = in.read(kFilePiece);
        if (piece.size() != kFilePiece) {
            setError(error, 62, QStringLiteral("Input past end of file"));
            return 62;
        }
        decryptBytes(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
        if (out.write(piece) != piece.size()) {
            setError(error, 75, QStringLiteral("Path/File access error"));
            return 75;
        }
        remaining -= kFilePiece;
    }
    piece = in.read(remaining);
    if (piece.size() != remaining) {
        setError(error, 62, QStringLiteral("Input past end of file"));
        return 62;
    }
    decryptBytes(reinterpret_cast<uint8_t*>(piece.data()), piece.size());
    const int last = static_cast<unsigned char>(piece[remaining - 1]);
    qint64 keep = remaining - 16 + last;
    if (last > 15) {
        notify(QStringLiteral("warning - incorrect length field in decrypted file.\r\nWrong key or keysize?"));
        keep = remaining;
    }
    if (out.write(piece.constData(), keep) != keep || !out.flush()) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    return 0;
}
