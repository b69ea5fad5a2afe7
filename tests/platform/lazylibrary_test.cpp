// Functions of a library loaded on first use: the real function when it is there, a stand-in that
// fails (returns zero, does nothing) when the library or the function is missing.
#include "platform/lazylibrary.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

int twice(int) {
    return 0;
}
int format(char*, size_t, const char*, ...) {
    return 0;
}

TEST(LazyLibrary, CallsTheLibrarysFunction) {
    unsigned char bytes[32] = {};
    EXPECT_EQ(ZZ_LAZY_CALL("libcrypto.so.3", RAND_bytes)(bytes, int(sizeof bytes)), 1);
    const unsigned char zero[32] = {};
    EXPECT_NE(std::memcmp(bytes, zero, sizeof bytes), 0);
    // A variadic one.
    EVP_PKEY* key = ZZ_LAZY_CALL("libcrypto.so.3", EVP_PKEY_Q_keygen)(nullptr, nullptr, "EC", "P-256");
    EXPECT_NE(key, nullptr);
    ZZ_LAZY_CALL("libcrypto.so.3", EVP_PKEY_free)(key);
}

TEST(LazyLibrary, MissingLibraryOrFunctionFails) {
    EXPECT_EQ(platform::lazySymbol("libzz-no-such-library.so.9", "RAND_bytes"), nullptr);
    EXPECT_EQ(platform::lazySymbol("libcrypto.so.3", "zz_no_such_function"), nullptr);
    using Plain = decltype(twice);
    using Variadic = decltype(format);
    EXPECT_EQ(platform::lazyFunction<Plain>("libzz-no-such-library.so.9", "twice")(21), 0);
    char text[4] = {'a', 0, 0, 0};
    EXPECT_EQ(platform::lazyFunction<Variadic>("libzz-no-such-library.so.9", "snprintf")(text, 4, "%d", 5), 0);
    EXPECT_STREQ(text, "a");
    platform::lazyFunction<void(void*)>("libzz-no-such-library.so.9", "free")(nullptr);
    EXPECT_EQ(platform::lazyFunction<int(int) noexcept>("libzz-no-such-library.so.9", "abs")(-3), 0);
    (void)twice(0);
    (void)format(nullptr, 0, "");
}

} // namespace
