/*
 * Encrypts and decrypts with AES in ECB mode through OpenSSL's libcrypto, for single blocks, byte
 * arrays and whole files. SetCipherKey must succeed first: it builds one context for each
 * direction, and all later work runs through these two. Every path ends in cipherBytes, which
 * takes only whole 16-byte blocks, so the array and file methods fill up with zeros and can note
 * in the very last byte how much of the last block is data. Those methods return 0 on success and
 * otherwise a number, mostly with details in the optional CipherError; the block methods return a
 * bool or nothing.
 */
#include "voicewire/rijndael.h"

#include "platform/lazylibrary.h"

#include <QFile>

#include <openssl/evp.h>

#include <cstring>

namespace {

#define CRYPTO(fn) ZZ_LAZY_CALL("libcrypto.so.3", fn)

const QString kNoKey = QStringLiteral("Object variable or With block variable not set");
// Goes with number 48 for any OpenSSL step that fails, not only for a library that did not load.
const QString kNoLibrary = QStringLiteral("Error in loading DLL");

void setError(CipherError* error, int number, const QString& description) {
    if (error) *error = CipherError{number, description};
}

int32_t failed(CipherError* error, int number, const QString& description) {
    setError(error, number, description);
    return number;
}

// data() detaches a shared array first, so writing through this pointer leaves other copies alone.
// The pointer holds only until the array is resized or reassigned.
uint8_t* bytesOf(QByteArray& b) {
    return reinterpret_cast<uint8_t*>(b.data());
}

// The pass phrase's bytes in Windows-1252; characters it cannot hold become "?".
QByteArray toWindows1252(const QString& text) {
    // Entry i is the character for byte 0x80 + i, so 0x20AC at index 0 becomes byte 0x80. A 0
    // marks a byte without a character.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    // This walks UTF-16 units, so a character outside the basic plane arrives as two surrogates
    // and becomes two "?". The result has exactly one byte per unit.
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

cRijndael::cRijndael() = default;
cRijndael::~cRijndael() = default;

void cRijndael::ContextFree::operator()(evp_cipher_ctx_st* ctx) const {
    CRYPTO(EVP_CIPHER_CTX_free)(ctx);
}

// Takes raw key bytes and uses just the first KeyBits / 8 of them; a longer array is accepted and
// its rest ignored. For 256 bits Nk is 8, so at least 32 bytes are needed.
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
    const EVP_CIPHER* mode = KeyBits == 128   ? CRYPTO(EVP_aes_128_ecb)()
                             : KeyBits == 192 ? CRYPTO(EVP_aes_192_ecb)()
                                              : CRYPTO(EVP_aes_256_ecb)();
    const auto* key = reinterpret_cast<const unsigned char*>(pass.constData());
    // Fresh contexts, kept only when both are keyed: a failure leaves the previous key in force.
    Context enc(CRYPTO(EVP_CIPHER_CTX_new)()), dec(CRYPTO(EVP_CIPHER_CTX_new)());
    // Padding must be off in both contexts. With OpenSSL's default, decryption would hold back the
    // last block until a final call, and cipherBytes would take the short output for a failure.
    if (!mode || !enc || !dec || CRYPTO(EVP_EncryptInit_ex)(enc.get(), mode, nullptr, key, nullptr) != 1 ||
        CRYPTO(EVP_DecryptInit_ex)(dec.get(), mode, nullptr, key, nullptr) != 1 ||
        CRYPTO(EVP_CIPHER_CTX_set_padding)(enc.get(), 0) != 1 ||
        CRYPTO(EVP_CIPHER_CTX_set_padding)(dec.get(), 0) != 1)
        return failed(error, 48, kNoLibrary);
    enc_ = std::move(enc);
    dec_ = std::move(dec);
    // The number of rounds, 10, 12 or 14. It is set last, and a value other than 0 tells
    // cipherOneBlock that a key is in force.
    Nr_ = Nk + 6;
    return 0;
}

// The phrase is cut or zero-filled to 32 bytes whatever KeyBits is, so the length check in
// SetCipherKey always passes. With 128 bits only the first 16 characters matter.
int32_t cRijndael::SetCipherKeyString(const QString& PassPhrase, int32_t KeyBits, CipherError* error) {
    QByteArray key = toWindows1252(PassPhrase).left(32);
    key.append(32 - key.size(), '\0');
    return SetCipherKey(key, KeyBits, error);
}

namespace {

using Update = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// Whole blocks through a keyed context, in pieces an int can count.
bool cipherBytes(EVP_CIPHER_CTX* ctx, Update update, const uint8_t* in, uint8_t* out, qsizetype n) {
    // A null context means that no key was set. Zero bytes with a key succeed without calling
    // OpenSSL.
    if (!ctx || n < 0 || n % 16 != 0) return false;
    // This is a multiple of 16, so cutting here never splits a block, and it still fits an int,
    // which 1 << 31 would not.
    constexpr qsizetype kMost = qsizetype(1) << 30;
    for (qsizetype done = 0; done < n;) {
        const int piece = static_cast<int>(qMin(n - done, kMost));
        int written = 0;
        if (update(ctx, out + done, &written, in + done, piece) != 1 || written != piece) return false;
        done += piece;
    }
    return true;
}

} // namespace

// Works in place when in and out are the same pointer. ECB carries nothing from block to block, so
// the context serves call after call without being set up again. OpenSSL still changes the context
// inside this const method, so calls on one object must not run at the same time.
bool cRijndael::EncryptBytes(const uint8_t* in, uint8_t* out, qsizetype n) const {
    return cipherBytes(enc_.get(), CRYPTO(EVP_EncryptUpdate), in, out, n);
}

bool cRijndael::DecryptBytes(const uint8_t* in, uint8_t* out, qsizetype n) const {
    return cipherBytes(dec_.get(), CRYPTO(EVP_DecryptUpdate), in, out, n);
}

// Needs a key beforehand: without one, out is left as it was.
void cRijndael::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    EncryptBytes(in, out, 16);
}

void cRijndael::DecryptBlock(const uint8_t in[16], uint8_t out[16]) const {
    DecryptBytes(in, out, 16);
}

bool cRijndael::BlockEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t plainOffset,
                             int32_t cipherOffset) {
    return cipherOneBlock(plaintext, plainOffset, ciphertext, cipherOffset, true);
}

// Here plaintext is the target, but the offsets keep the order of BlockEncrypt, plain before
// cipher.
bool cRijndael::BlockDecrypt(QByteArray& plaintext, const QByteArray& ciphertext, int32_t plainOffset,
                             int32_t cipherOffset) {
    return cipherOneBlock(ciphertext, cipherOffset, plaintext, plainOffset, false);
}

// The target is never grown: it must already hold 16 bytes from toOffset on.
bool cRijndael::cipherOneBlock(const QByteArray& from, int32_t fromOffset, QByteArray& to, int32_t toOffset,
                               bool encrypt) const {
    // Widened before adding, so that an offset near the top of its range cannot wrap past the check.
    const auto fits = [](const QByteArray& bytes, int32_t offset) {
        // In an array of 32 bytes offset 16 just fits and 17 does not.
        return offset >= 0 && qsizetype(offset) + 16 <= bytes.size();
    };
    if (Nr_ == 0 || !fits(from, fromOffset) || !fits(to, toOffset)) return false;
    // Going through a local block lets from and to be the same array with overlapping ranges, and
    // leaves the target untouched when the cipher fails.
    uint8_t block[16];
    std::memcpy(block, from.constData() + fromOffset, 16);
    if (!(encrypt ? EncryptBytes(block, block, 16) : DecryptBytes(block, block, 16))) return false;
    std::memcpy(to.data() + toOffset, block, 16);
    return true;
}

int32_t cRijndael::ArrayEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t appendsize,
                                CipherError* error) {
    const qsizetype n = plaintext.size();
    if (n == 0 && appendsize == 0) {
        setError(error, 9, QStringLiteral("Subscript out of range"));
        return 9;
    }
    if (!enc_) return failed(error, 91, kNoKey);
    // With appendsize there is always room for the length byte: 20 bytes become 32, and 16 also
    // become 32, with a whole extra block. Without it, 20 become 32 and 16 stay 16, and the
    // decrypted result keeps its zero filling.
    const qsizetype size = appendsize ? (n / 16 + 1) * 16 : (n + 15) / 16 * 16;
    QByteArray out(size, '\0');
    std::memcpy(out.data(), plaintext.constData(), static_cast<size_t>(n));
    if (appendsize) out[size - 1] = static_cast<char>(n % 16);
    if (!EncryptBytes(bytesOf(out), bytesOf(out), size)) return failed(error, 48, kNoLibrary);
    // Assigned only after success, so a failure keeps the caller's old ciphertext, and both
    // parameters may be the same array.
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
        // This case is told through notify and the -1 alone; error is not filled in.
        notify(QStringLiteral("ciphertext size not a multiple of block size"));
        return -1;
    }
    if (!dec_) return failed(error, 91, kNoKey);
    QByteArray out(n, Qt::Uninitialized);
    if (!DecryptBytes(reinterpret_cast<const uint8_t*>(ciphertext.constData()), bytesOf(out), n))
        return failed(error, 48, kNoLibrary);
    plaintext = out;
    if (!appendsize) return 0;
    const int last = static_cast<unsigned char>(plaintext[n - 1]);
    // The last block holds at most 15 data bytes, so a larger value cannot be a length. The
    // plaintext then keeps all n bytes and the result is 1.
    if (last > 15) {
        notify(QStringLiteral("warning - incorrect length field"));
        return 1;
    }
    // For 32 bytes with a last byte of 4 this leaves 20.
    plaintext.truncate(n - 16 + last);
    return 0;
}

int32_t cRijndael::FileEncrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                               CipherError* error) {
    if (!enc_) return failed(error, 91, kNoKey);
    QFile in(PlaintextFileName);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, 53, QStringLiteral("File not found"));
        return 53;
    }
    QFile out(CiphertextFileName);
    // The target is emptied here, so any later failure leaves it empty or partly written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    const qint64 L = in.size();
    // The same layout as ArrayEncrypt with appendsize: a file of 40 bytes gives 48, an empty one
    // 16.
    qint64 remaining = (L / 16 + 1) * 16;
    QByteArray piece;
    // The comparison is strict so that a last piece, the one with the length byte, always remains
    // for the code after the loop. kFilePiece must be a multiple of 16, or EncryptBytes refuses
    // the piece.
    while (remaining > kFilePiece) {
        piece = in.read(kFilePiece);
        piece.append(kFilePiece - piece.size(), '\0');
        if (!EncryptBytes(bytesOf(piece), bytesOf(piece), piece.size())) return failed(error, 48, kNoLibrary);
        if (out.write(piece) != piece.size()) {
            setError(error, 75, QStringLiteral("Path/File access error"));
            return 75;
        }
        remaining -= kFilePiece;
    }
    piece = QByteArray(remaining, '\0');
    const QByteArray rest = in.read(remaining);
    // Copying stops one byte short of the end, which keeps the length byte's place free even if
    // the file has grown since its size was taken.
    std::memcpy(piece.data(), rest.constData(), static_cast<size_t>(qMin<qsizetype>(rest.size(), remaining - 1)));
    piece[remaining - 1] = static_cast<char>(L % 16);
    if (!EncryptBytes(bytesOf(piece), bytesOf(piece), piece.size())) return failed(error, 48, kNoLibrary);
    // The last bytes may still sit in the file's buffer: a full disk shows only when they go out.
    if (out.write(piece) != piece.size() || !out.flush()) {
        setError(error, 75, QStringLiteral("Path/File access error"));
        return 75;
    }
    return 0;
}

int32_t cRijndael::FileDecrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                               CipherError* error) {
    if (!dec_) return failed(error, 91, kNoKey);
    QFile in(CiphertextFileName);
    if (!in.exists()) {
        setError(error, 53, QStringLiteral("File not found"));
        return 53;
    }
    const qint64 L = in.size();
    // FileEncrypt writes at least one block, so an empty file cannot be its output. This check
    // comes before the target is opened, so a file of the wrong size does not wipe an existing
    // plaintext file.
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
        // The size was fixed at the start, so a short read means the file shrank or could not be
        // read, and decryption stops.
        if (piece.size() != kFilePiece) {
            setError(error, 62, QStringLiteral("Input past end of file"));
            return 62;
        }
        if (!DecryptBytes(bytesOf(piece), bytesOf(piece), piece.size())) return failed(error, 48, kNoLibrary);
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
    if (!DecryptBytes(bytesOf(piece), bytesOf(piece), piece.size())) return failed(error, 48, kNoLibrary);
    const int last = static_cast<unsigned char>(piece[remaining - 1]);
    // With 48 bytes remaining and a last byte of 8, 40 are kept.
    qint64 keep = remaining - 16 + last;
    // A bad length keeps every decrypted byte and, unlike in ArrayDecrypt, the method still
    // returns 0: the notice is the only sign of it.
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
