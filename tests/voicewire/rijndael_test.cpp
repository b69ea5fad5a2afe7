// AES against the FIPS-197 vectors and OpenSSL, and the array and file forms with their padding.
#include "tests/support/testenv.h"
#include "voicewire/rijndael.h"
#include "voicewire/voicedatagram.h"

#include <QFile>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <gtest/gtest.h>

using zztest::homeFile;
using zztest::readWholeFile;
using zztest::writeWholeFile;

namespace {

QByteArray hex(const char* h) {
    // fromHex skips characters that are not hex digits, so a typo in a vector shows as a shorter
    // array, not as an error.
    return QByteArray::fromHex(h);
}

QByteArray block(cRijndael& aes, const QByteArray& in) {
    // The output has to be 16 bytes long beforehand, since BlockEncrypt refuses a range outside
    // the array. The check after it is an EXPECT because ASSERT macros only work in functions
    // returning void.
    QByteArray out(16, '\0');
    EXPECT_TRUE(aes.BlockEncrypt(in, out, 0, 0));
    return out;
}

QByteArray opensslEcb(const QByteArray& key, const QByteArray& data, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // EVP_CipherUpdate may write up to one block more than it was given, hence the 16 spare bytes;
    // the return trims to what was written.
    QByteArray out(data.size() + 16, '\0');
    int n = 0, m = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                      encrypt ? 1 : 0);
    // This call belongs after the init call. With padding off the output is as long as the input,
    // so data must be whole blocks of 16 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.constData()), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    return out.left(n + m);
}

// The generator comes in by reference so that successive calls go on in its sequence; a copy would
// give the same bytes each time.
QByteArray randomBytes(QRandomGenerator& rng, int n) {
    QByteArray b(n, '\0');
    for (char& c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

} // namespace

TEST(Rijndael, MatchesTheFips197Vectors) {
    struct Vector {
        int bits;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const std::vector<Vector> vectors = {
        {128, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
         "3925841d02dc09fbdc118597196a0b32"},
        {128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    cRijndael aes;
    for (const Vector& v : vectors) {
        // One object takes all the keys in turn, so every new key must fully replace the schedule
        // of the one before, also when the size grows.
        ASSERT_EQ(aes.SetCipherKey(hex(v.key), v.bits), 0);
        // This gives 10 rounds for 128 bits, 12 for 192 and 14 for 256.
        EXPECT_EQ(aes.Rounds(), v.bits / 32 + 6);
        EXPECT_EQ(block(aes, hex(v.plain)).toHex(), QByteArray(v.cipher)) << v.bits;
        QByteArray back(16, '\0');
        // The decrypting calls take the output first and the ciphertext second, the reverse of the
        // encrypting ones. Swapped arguments of the same type would still compile.
        ASSERT_TRUE(aes.BlockDecrypt(back, hex(v.cipher), 0, 0));
        EXPECT_EQ(back.toHex(), QByteArray(v.plain)) << v.bits;
    }
    // In place, at offsets.
    QByteArray buf = QByteArray(3, 'x') + hex(vectors[3].plain) + QByteArray(2, 'y');
    ASSERT_EQ(aes.SetCipherKey(hex(vectors[3].key), 256), 0);
    // The array is 3 + 16 + 2 = 21 bytes. A block at offset 3 ends at 19 and fits; at offset 6 it
    // would end at 22.
    ASSERT_TRUE(aes.BlockEncrypt(buf, buf, 3, 3));
    EXPECT_EQ(buf.mid(3, 16).toHex(), QByteArray(vectors[3].cipher));
    EXPECT_FALSE(aes.BlockEncrypt(buf, buf, 6, 6)); // the range must lie inside the array
    // An offset near the top of its range is refused, not wrapped round past the check.
    const QByteArray before = buf;
    // INT32_MAX - 8 plus the 16 bytes of a block is 8 past the largest 32-bit value. A sum kept in
    // 32 bits would turn negative and look smaller than the array.
    EXPECT_FALSE(aes.BlockEncrypt(buf, buf, INT32_MAX - 8, 0));
    EXPECT_FALSE(aes.BlockDecrypt(buf, buf, 0, INT32_MAX - 8));
    EXPECT_EQ(buf, before);
}

TEST(Rijndael, AgreesWithOpenSslAes256EcbOnRandomData) {
    // A fixed seed repeats the same keys and data in each run, so the round number in a failure is
    // enough to reproduce it.
    QRandomGenerator rng(20261219);
    cRijndael aes;
    for (int round = 0; round < 50; ++round) {
        const QByteArray key = randomBytes(rng, 32);
        // Lengths go from 16 to 336 bytes in whole blocks, and the 50 rounds reach each of the 21
        // lengths at least twice. Whole blocks need no fill, so the result can equal OpenSSL's
        // with its padding off.
        const QByteArray data = randomBytes(rng, 16 * (1 + round % 21));
        ASSERT_EQ(aes.SetCipherKey(key, 256), 0);
        QByteArray ours;
        ASSERT_EQ(aes.ArrayEncrypt(data, ours, 0), 0);
        EXPECT_EQ(ours, opensslEcb(key, data, true)) << round;
        QByteArray back;
        // Decrypting OpenSSL's output rather than our own keeps matching mistakes in the two
        // directions from cancelling out.
        ASSERT_EQ(aes.ArrayDecrypt(back, opensslEcb(key, data, true), 0), 0);
        EXPECT_EQ(back, data) << round;
    }
}

TEST(Rijndael, WholeBuffersInPlaceOrApartAndNothingWithoutAKey) {
    cRijndael aes;
    const QByteArray data = QByteArray::fromHex("00112233445566778899aabbccddeeff").repeated(21);
    // 336 bytes hold the 21 blocks of data exactly. The zeros make any write without a key
    // visible.
    uint8_t out[336] = {};
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    // Without a key nothing is written and the array forms fail rather than pass the bytes on.
    EXPECT_FALSE(aes.EncryptBytes(in, out, data.size()));
    EXPECT_FALSE(aes.DecryptBytes(in, out, data.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 336), QByteArray(336, '\0'));
    CipherError err;
    QByteArray cipher("keep");
    EXPECT_EQ(aes.ArrayEncrypt(data, cipher, 0, &err), 91);
    EXPECT_EQ(err.number, 91);
    EXPECT_EQ(aes.ArrayDecrypt(cipher, data, 0), 91);
    EXPECT_EQ(cipher, QByteArray("keep"));
    // The assignment inside the call hands over an output of 16 bytes, so the missing key is the
    // only ground left for refusal.
    EXPECT_FALSE(aes.BlockEncrypt(data, cipher = QByteArray(16, '\0'), 0, 0));
    // The input file does not exist either, so 91 shows that the key is checked before the input
    // is opened.
    EXPECT_EQ(aes.FileEncrypt(homeFile("nokey.bin"), homeFile("nokey.out")), 91);
    EXPECT_FALSE(QFile::exists(homeFile("nokey.out")));

    const QByteArray key(32, '\x33');
    ASSERT_EQ(aes.SetCipherKey(key, 256), 0);
    EXPECT_FALSE(aes.EncryptBytes(in, out, 20)); // whole blocks only
    ASSERT_TRUE(aes.EncryptBytes(in, out, data.size()));
    const QByteArray sealed(reinterpret_cast<const char*>(out), 336);
    EXPECT_EQ(sealed, opensslEcb(key, data, true));
    QByteArray inPlace = sealed;
    // The non-const data() detaches this copy, so decrypting in place leaves sealed intact for the
    // last comparison.
    auto* p = reinterpret_cast<uint8_t*>(inPlace.data());
    ASSERT_TRUE(aes.DecryptBytes(p, p, inPlace.size()));
    EXPECT_EQ(inPlace, data);
    // The key in force stays through many calls: the context keeps nothing between them.
    ASSERT_TRUE(aes.EncryptBytes(in, out, 16));
    // In ECB each block depends only on the key and its own 16 bytes, so a call for one block must
    // repeat the start of the long run.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 16), sealed.left(16));
}

TEST(Rijndael, PaddingSizesAndTheVoiceChunk) {
    cRijndael aes;
    ASSERT_EQ(aes.SetCipherKey(QByteArray(32, '\x42'), 256), 0);
    struct Case {
        int length, appendsize, cipherSize;
    };
    // Without the length byte, data is filled with zeros up to the next block: 325 becomes 336 and
    // 32 stays 32. With it there must be room for one more byte, so 32 grows to 48 and empty data
    // still makes 16.
    for (const Case& c :
         std::vector<Case>{{325, 0, 336}, {32, 0, 32}, {325, 1, 336}, {32, 1, 48}, {0, 1, 16}, {1, 0, 16}}) {
        const QByteArray data(c.length, '\x07');
        QByteArray cipher;
        ASSERT_EQ(aes.ArrayEncrypt(data, cipher, c.appendsize), 0);
        EXPECT_EQ(cipher.size(), c.cipherSize) << c.length << "/" << c.appendsize;
        // The old content must be replaced, not added to.
        QByteArray plain("old");
        ASSERT_EQ(aes.ArrayDecrypt(plain, cipher, c.appendsize), 0);
        // Only the length byte lets decryption restore the exact size; otherwise the zero fill
        // comes back with the data.
        if (c.appendsize)
            EXPECT_EQ(plain, data);
        else
            EXPECT_EQ(plain, data + QByteArray(c.cipherSize - c.length, '\0'));
    }
    // Empty data with zero fill, and empty ciphertext, are refused.
    CipherError err;
    QByteArray out("keep");
    EXPECT_NE(aes.ArrayEncrypt({}, out, 0, &err), 0);
    EXPECT_TRUE(err);
    EXPECT_EQ(out, QByteArray("keep"));

    // A chunk whose sound ends in zero bytes keeps all 325 bytes after decryption.
    QByteArray chunk(325, '\x19');
    // The last 7 sound bytes are zero and encryption adds 11 more, so merely stripping the zeros
    // would leave 318 bytes instead of 325.
    chunk.replace(318, 7, QByteArray(7, '\0'));
    QByteArray cipher, plain;
    ASSERT_EQ(aes.ArrayEncrypt(chunk, cipher, 0), 0);
    ASSERT_EQ(aes.ArrayDecrypt(plain, cipher, 0), 0);
    EXPECT_EQ(voicewire::VoiceDataFromDecrypted(plain), chunk);
    EXPECT_EQ(voicewire::VoiceDataFromDecrypted(plain + plain.left(0)).size(), 325);
    QByteArray two;
    // 650 bytes are filled up to 656. The result ends in 13 zeros, 7 of sound and 6 of fill, and
    // only the 6 may go.
    ASSERT_EQ(aes.ArrayEncrypt(chunk + chunk, cipher, 0), 0);
    ASSERT_EQ(aes.ArrayDecrypt(two, cipher, 0), 0);
    EXPECT_EQ(voicewire::VoiceDataFromDecrypted(two), chunk + chunk);
    // Other payloads lose only the zero fill.
    EXPECT_EQ(voicewire::VoiceDataFromDecrypted(QByteArray("abc") + QByteArray(13, '\0')), QByteArray("abc"));
}

TEST(Rijndael, UnreadableCiphertextIsReportedToTheHandlerOnly) {
    cRijndael aes;
    ASSERT_EQ(aes.SetCipherKey(QByteArray(32, '\x01'), 256), 0);
    QStringList messages;
    QByteArray plain("untouched");
    // Without a handler nothing is shown anywhere.
    EXPECT_EQ(aes.ArrayDecrypt(plain, QByteArray(100, 'x'), 0), -1);
    EXPECT_EQ(plain, QByteArray("untouched"));
    aes.setMessageHandler([&](const QString& m) { messages << m; });
    EXPECT_EQ(aes.ArrayDecrypt(plain, QByteArray(100, 'x'), 0), -1);
    // Exactly one message: the failure before the handler was set is not delivered later.
    EXPECT_EQ(messages, QStringList{QStringLiteral("ciphertext size not a multiple of block size")});

    // Under another key the length byte is mostly out of range.
    QByteArray cipher;
    // The 11 bytes of text, the fill and the length byte make a single block.
    ASSERT_EQ(aes.ArrayEncrypt(QByteArray("hello voice"), cipher, 1), 0);
    int wrongLength = 0;
    for (int k = 2; k < 12; ++k) {
        cRijndael other;
        other.SetCipherKey(QByteArray(32, static_cast<char>(k)), 256);
        QByteArray raw, withLength;
        // Decrypting without the length byte first gives the raw block, whose last byte tells what
        // the second call must return.
        ASSERT_EQ(other.ArrayDecrypt(raw, cipher, 0), 0);
        const int last = static_cast<unsigned char>(raw.back());
        const int result = other.ArrayDecrypt(withLength, cipher, 1);
        // A last byte above 15 cannot be a length within a block. That is reported as 1, not as a
        // failure that drops the data.
        EXPECT_EQ(result, last > 15 ? 1 : 0);
        if (last > 15) {
            EXPECT_EQ(withLength, raw); // every byte kept
            ++wrongLength;
        }
    }
    // A random byte is above 15 in 240 of 256 cases, so about nine of the ten keys should get
    // there. The keys and the text are fixed, so the count does not vary between runs.
    EXPECT_GT(wrongLength, 5);
}

TEST(Rijndael, KeysFromBadSizesAndPassPhrases) {
    cRijndael aes;
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    ASSERT_EQ(aes.SetCipherKey(key, 256), 0);
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");
    const QByteArray before = block(aes, plain);
    CipherError err;
    // The array is long enough for a key of any size, so only the bit count can be at fault.
    aes.SetCipherKey(QByteArray(32, 'k'), 100, &err);
    EXPECT_EQ(err.number, 1);
    EXPECT_EQ(err.description, QStringLiteral("cRijndael.SetCipherKey - Illegal KeyBits Value"));
    EXPECT_EQ(block(aes, plain), before); // the previous key is still in force
    // Reset so that the next check cannot pass on the error left by the call above.
    err = {};
    aes.SetCipherKey(QByteArray(10, 'k'), 256, &err);
    EXPECT_TRUE(err);
    EXPECT_EQ(block(aes, plain), before);

    cRijndael ref;
    const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    // Of the 40 characters only the first 32 make the key; a shorter phrase, as below, is filled
    // with zero bytes.
    aes.SetCipherKeyString(forty, 256);
    ref.SetCipherKey(forty.left(32).toLatin1(), 256);
    EXPECT_EQ(block(aes, plain), block(ref, plain));
    aes.SetCipherKeyString(QStringLiteral("abcde"), 256);
    ref.SetCipherKey(QByteArray("abcde") + QByteArray(27, '\0'), 256);
    EXPECT_EQ(block(aes, plain), block(ref, plain));
    // Latin-1 has no euro sign; 0x80 is its place in Windows-1252, so a plain toLatin1() would
    // give a different key.
    aes.SetCipherKeyString(QStringLiteral("\u20ac5"), 128); // the euro sign is one byte, 0x80
    // The literal is split because a hex escape takes in every hex digit that follows: "\x805"
    // would be one escape, not two characters.
    ref.SetCipherKey(QByteArray("\x80"
                                "5") +
                         QByteArray(30, '\0'),
                     128);
    EXPECT_EQ(block(aes, plain), block(ref, plain));
}

TEST(Rijndael, FilesRoundTripInPiecesWithTheLengthByte) {
    cRijndael aes;
    ASSERT_EQ(aes.SetCipherKey(QByteArray(32, '\x5c'), 256), 0);
    QRandomGenerator rng(7);
    struct Case {
        int size;
        qint64 cipherSize;
    };
    // 4000000 is a multiple of 16, so the length byte costs a whole block more, while 3999999
    // leaves exactly one byte for it. The large sizes come first and the same files are reused, so
    // output that is not truncated would show in the empty case.
    for (const Case& c : std::vector<Case>{{4000000, 4000016}, {3999999, 4000000}, {0, 16}, {17, 32}}) {
        const QByteArray data = randomBytes(rng, c.size);
        ASSERT_TRUE(writeWholeFile(homeFile("plain.bin"), data));
        ASSERT_EQ(aes.FileEncrypt(homeFile("plain.bin"), homeFile("cipher.bin")), 0);
        const QByteArray cipher = readWholeFile(homeFile("cipher.bin"));
        EXPECT_EQ(cipher.size(), c.cipherSize) << c.size;
        // The file form is the array form with the length byte.
        QByteArray arrayForm;
        aes.ArrayEncrypt(data, arrayForm, 1);
        EXPECT_TRUE(cipher == arrayForm) << c.size;
        ASSERT_EQ(aes.FileDecrypt(homeFile("back.bin"), homeFile("cipher.bin")), 0);
        EXPECT_TRUE(readWholeFile(homeFile("back.bin")) == data) << c.size;
    }
    QStringList messages;
    aes.setMessageHandler([&](const QString& m) { messages << m; });
    ASSERT_TRUE(writeWholeFile(homeFile("empty.bin"), {}));
    // Zero is a multiple of 16, yet an empty file is refused: even an empty plain file encrypts to
    // 16 bytes, so there is no length byte to read. The output must not be created in that case.
    EXPECT_EQ(aes.FileDecrypt(homeFile("out.bin"), homeFile("empty.bin")), 1);
    EXPECT_FALSE(QFile::exists(homeFile("out.bin")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("File Size Error - ciphertext file not a multiple of block size")});
    CipherError err;
    EXPECT_NE(aes.FileEncrypt(homeFile("missing.bin"), homeFile("x.bin"), &err), 0);
    EXPECT_TRUE(err);
    // A file that cannot be written (a full disk) is an error, not a success.
    ASSERT_TRUE(writeWholeFile(homeFile("plain.bin"), QByteArray(100, 'x')));
    ASSERT_EQ(aes.FileEncrypt(homeFile("plain.bin"), homeFile("cipher.bin")), 0);
    for (int i = 0; i < 2; ++i) {
        CipherError full;
        // /dev/full can be opened, but writes to it fail for lack of space. With only 100 bytes a
        // buffered write may not fail until it is flushed, so the error has to be caught there
        // too.
        const int32_t result = i == 0 ? aes.FileEncrypt(homeFile("plain.bin"), QStringLiteral("/dev/full"), &full)
                                      : aes.FileDecrypt(QStringLiteral("/dev/full"), homeFile("cipher.bin"), &full);
        EXPECT_EQ(result, 75) << i;
        EXPECT_EQ(full.number, 75) << i;
    }
}
