#pragma once
// AES (FIPS-197: 128-bit blocks, 128-, 192- and 256-bit keys) in ECB mode on byte arrays and files. The block
// work is OpenSSL's (AES-NI where the processor has it), loaded on first use; the key schedule is made once per
// key, and a whole buffer goes through in one call.
//
// Padding: "zero fill" (appendsize 0) pads with zeros to a whole block and does not record the length;
// "length byte" (appendsize not 0, and always in files) pads with zeros to (n div 16 + 1) blocks and puts
// n mod 16 in the last byte.
//
// Errors go to the caller through `error` (number and description); the notices about unreadable
// ciphertext go to the message handler when one is set. Nothing here shows a window by itself, so data
// from the network can never raise a dialog: the voice transport leaves the handler unset.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct evp_cipher_ctx_st;

struct CipherError {
    int number = 0;
    QString description;
    explicit operator bool() const { return number != 0; }
};

class cRijndael {
public:
    using MessageHandler = std::function<void(const QString& text)>;

    cRijndael();
    ~cRijndael();
    cRijndael(const cRijndael&) = delete;
    cRijndael& operator=(const cRijndael&) = delete;

    // Result 0. KeyBits other than 128, 192 or 256 (or a key shorter than KeyBits/8 bytes) fail with
    // error 1 (or 9) and leave the previous key in force; so does a cipher library that cannot be loaded
    // (error 48).
    int32_t SetCipherKey(const QByteArray& pass, int32_t KeyBits, CipherError* error = nullptr);
    // The pass phrase in Windows-1252, cut or zero-filled to 32 bytes.
    int32_t SetCipherKeyString(const QString& PassPhrase, int32_t KeyBits, CipherError* error = nullptr);

    // One 16-byte block at the offsets; the arrays may be the same (in place). False when a range does
    // not lie inside its array or no key is set.
    bool BlockEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t plainOffset, int32_t cipherOffset);
    bool BlockDecrypt(QByteArray& plaintext, const QByteArray& ciphertext, int32_t plainOffset, int32_t cipherOffset);
    // In-place forms on raw memory, for callers that keep their own buffers; without a key `out` is left as
    // it was.
    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
    // n bytes, whole blocks, from `in` to `out` (the same buffer, or apart). False, writing nothing, without a
    // key or when n is not a multiple of 16.
    bool EncryptBytes(const uint8_t* in, uint8_t* out, qsizetype n) const;
    bool DecryptBytes(const uint8_t* in, uint8_t* out, qsizetype n) const;

    // Result 0. Zero fill refuses empty data (error 9); without a key nothing is encrypted (error 91).
    int32_t ArrayEncrypt(const QByteArray& plaintext, QByteArray& ciphertext, int32_t appendsize,
                         CipherError* error = nullptr);
    // 0 on success; -1 when the size is not a multiple of 16 (plaintext untouched); 1 when the length byte
    // is above 15 (plaintext keeps every byte). Empty ciphertext is refused (error 9), and so is any without
    // a key (error 91).
    int32_t ArrayDecrypt(QByteArray& plaintext, const QByteArray& ciphertext, int32_t appendsize,
                         CipherError* error = nullptr);

    // Length-byte format, in pieces of at most 4,000,000 bytes. Result 0; file errors go to `error`.
    int32_t FileEncrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                        CipherError* error = nullptr);
    // 0, or 1 when the ciphertext file's size is 0 or not a multiple of 16 (neither file is opened).
    int32_t FileDecrypt(const QString& PlaintextFileName, const QString& CiphertextFileName,
                        CipherError* error = nullptr);

    void setMessageHandler(MessageHandler handler) { message_ = std::move(handler); }
    int Rounds() const { return Nr_; }

    static constexpr int kFilePiece = 4000000;

private:
    void notify(const QString& text) const {
        if (message_) message_(text);
    }
    // One block from `from` through the cipher into `to`; false, writing nothing, without a key or
    // when a block does not fit at either offset.
    bool cipherOneBlock(const QByteArray& from, int32_t fromOffset, QByteArray& to, int32_t toOffset,
                        bool encrypt) const;

    struct ContextFree {
        void operator()(evp_cipher_ctx_st* ctx) const;
    };
    using Context = std::unique_ptr<evp_cipher_ctx_st, ContextFree>;
    // Keyed once per key. A keyed ECB context keeps no state between calls that pass whole blocks.
    Context enc_, dec_;
    int Nr_ = 0;
    MessageHandler message_;
};
