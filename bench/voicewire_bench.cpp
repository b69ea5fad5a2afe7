// AES-256 ECB of a 325-byte voice chunk (zero-filled to 336 bytes): our cipher through its array forms and
// OpenSSL's EVP called directly, with a fixed key and with the key set for every chunk.
#include "voicewire/rijndael.h"

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

namespace {

// 64 hex digits give the 32 bytes that a 256-bit key needs; both ciphers read this same array.
const QByteArray kKey = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

QByteArray chunk() {
    QByteArray c(325, '\0');
    // The cast keeps the low byte of each value: i = 9 gives 286, stored as 30.
    for (int i = 0; i < c.size(); ++i)
        c[i] = static_cast<char>(i * 31 + 7);
    return c;
}

void BM_Ours_Encrypt325(benchmark::State& state) {
    cRijndael aes;
    aes.SetCipherKey(kKey, 256);
    const QByteArray plain = chunk();
    QByteArray cipher;
    for (auto _ : state) {
        aes.ArrayEncrypt(plain, cipher, 0);
        benchmark::DoNotOptimize(cipher.data());
    }
}
BENCHMARK(BM_Ours_Encrypt325);

void BM_Ours_Decrypt336(benchmark::State& state) {
    cRijndael aes;
    aes.SetCipherKey(kKey, 256);
    QByteArray cipher, plain;
    // Encrypted once, ahead of the loop, so the timing covers decryption alone.
    aes.ArrayEncrypt(chunk(), cipher, 0);
    for (auto _ : state) {
        aes.ArrayDecrypt(plain, cipher, 0);
        benchmark::DoNotOptimize(plain.data());
    }
}
BENCHMARK(BM_Ours_Decrypt336);

void BM_Ours_KeyAndDecrypt336(benchmark::State& state) {
    cRijndael aes;
    aes.SetCipherKey(kKey, 256);
    QByteArray cipher, plain;
    aes.ArrayEncrypt(chunk(), cipher, 0);
    for (auto _ : state) {
        // Setting the key inside the loop puts its expansion into the time; the gap to
        // BM_Ours_Decrypt336 is that cost.
        aes.SetCipherKey(kKey, 256);
        aes.ArrayDecrypt(plain, cipher, 0);
        benchmark::DoNotOptimize(plain.data());
    }
}
BENCHMARK(BM_Ours_KeyAndDecrypt336);

// With encrypt false the input is still the plain chunk, not ciphertext: unpadded ECB transforms
// whole blocks whatever they hold, so nothing is rejected.
void openssl(benchmark::State& state, bool encrypt, bool rekey) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.constData());
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
    // With padding on, a decrypting update would hold back the last block for a final call, which
    // is not made here.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // 325 + 11 = 336 bytes, exactly 21 blocks of 16, so each update leaves no partial block behind
    // in the context.
    QByteArray in = chunk() + QByteArray(11, '\0');
    QByteArray out(in.size() + 16, '\0');
    for (auto _ : state) {
        if (rekey) {
            // The null cipher argument keeps the AES-256 ECB chosen above; just the key is set
            // again.
            EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nullptr, encrypt ? 1 : 0);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
        }
        int n = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(in.constData()), static_cast<int>(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
}

void BM_OpenSsl_Encrypt325(benchmark::State& state) {
    openssl(state, true, false);
}
BENCHMARK(BM_OpenSsl_Encrypt325);
void BM_OpenSsl_Decrypt336(benchmark::State& state) {
    openssl(state, false, false);
}
BENCHMARK(BM_OpenSsl_Decrypt336);
void BM_OpenSsl_KeyAndDecrypt336(benchmark::State& state) {
    openssl(state, false, true);
}
BENCHMARK(BM_OpenSsl_KeyAndDecrypt336);

} // namespace

BENCHMARK_MAIN();
