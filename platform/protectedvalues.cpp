/*
 * Encrypts setting texts with AES-256-GCM under a key kept in a file of the user's own, and
 * decrypts them again. protect loads the key, making the file if it is missing, and returns a
 * marker followed by Base64 of nonce, ciphertext and tag. unprotect takes that apart with the same
 * key and the same context, and does not create a key, since a new one could not open old values.
 * Failures come back as an empty optional with a text in error, when the caller gave one.
 */
#include "platform/protectedvalues.h"

#include "platform/lazylibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// libcrypto is loaded when a value is first protected or read back, not at start.
#define CRYPTO(fn) ZZ_LAZY_CALL("libcrypto.so.3", fn)

// Tells a protected value from a clear one. A text of 5 UTF-8 bytes becomes 12 + 5 + 16 = 33
// bytes, 44 Base64 characters, 58 with this marker.
const QString kMarker = QStringLiteral("{protected:v1}");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Frees the context on every way out. ctx is null when libcrypto cannot be loaded or has no
// memory, so it is tested before use; freeing null does nothing.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = CRYPTO(EVP_CIPHER_CTX_new)();
    ~CipherCtx() { CRYPTO(EVP_CIPHER_CTX_free)(ctx); }
};

// Wipes the key on every return. It holds only a pointer, so it is declared right after the array
// it guards. explicit_bzero is used because a plain memset of a dying array may be optimised away.
struct KeyGuard {
    unsigned char* key;
    ~KeyGuard() { explicit_bzero(key, kKeySize); }
};

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString refused(const QString& path, const QString& why) {
    return QStringLiteral("The key file for protected settings (%1) is refused: %2.").arg(path, why);
}

// A write may take only part of the data: if 20 of 32 bytes go out, the next round sends the other
// 12. An interrupted call is repeated.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

QString ProtectedValues::defaultKeyFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VarnelIRC/settings.key");
}

bool ProtectedValues::isProtectedText(const QString& stored) {
    return stored.startsWith(kMarker);
}

ProtectedValues::ProtectedValues(const QString& keyFilePath) : path_(keyFilePath) {}

// True means that a key file now stands at the path, not that this call made it; loadKey still has
// to examine it.
bool ProtectedValues::createKey(QString* error) const {
    const QString dir = QFileInfo(path_).absolutePath();
    // Only a folder made here gets mode 0700; an existing one keeps its permissions.
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkpath(dir)) {
            setError(error, QStringLiteral("The folder %1 for the protected settings key could not be made.").arg(dir));
            return false;
        }
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    unsigned char key[kKeySize];
    KeyGuard guard{key};
    if (CRYPTO(RAND_bytes)(key, kKeySize) != 1) {
        setError(error, QStringLiteral("No random key could be made for the protected settings."));
        return false;
    }
    // Written to a temporary file first and linked into place, so nobody ever sees a half key file.
    QByteArray tmpl = QFile::encodeName(path_) + ".tmp-XXXXXX";
    // The temporary file sits beside the key file because a hard link cannot cross file systems.
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0) {
        setError(error, QStringLiteral("The key file %1 could not be made (%2).")
                            .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The bytes are flushed to disk before the file gets its final name, so a crash should not
    // leave that name on an empty key.
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, key, kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    bool placed = false;
    if (written) {
        // link fails if the name exists, where rename would replace it and make every value
        // protected with the old key unreadable.
        if (::link(tmpl.constData(), QFile::encodeName(path_).constData()) == 0 || errno == EEXIST)
            placed = true; // EEXIST: another copy of the program made it just now; use that one
    }
    // Kept now because unlink may change errno before the message is built.
    const int savedErrno = errno;
    ::unlink(tmpl.constData());
    if (!placed) {
        setError(error, QStringLiteral("The key file %1 could not be made (%2).")
                            .arg(path_, QString::fromLocal8Bit(std::strerror(savedErrno))));
        return false;
    }
    return true;
}

// Fills key only from a regular file of exactly 32 bytes that belongs to the effective user and is
// closed to everyone else. The key may be used only when this returns true.
bool ProtectedValues::loadKey(unsigned char (&key)[32], KeyUse use, QString* error) const {
    const QByteArray native = QFile::encodeName(path_);
    int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && use == KeyUse::CreateIfMissing) {
        if (!createKey(error)) return false;
        // Opened again by path, so a new key, or one another process placed first, passes the same
        // checks as an old one.
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ELOOP)
            setError(error, refused(path_, QStringLiteral("it is a symbolic link")));
        else if (errno == ENOENT)
            setError(error, QStringLiteral("The key file for protected settings (%1) is missing.").arg(path_));
        else
            setError(error, QStringLiteral("The key file for protected settings (%1) could not be opened (%2).")
                                .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Examines the open descriptor rather than the path, so the file checked is the file read even
    // if the name is replaced meanwhile.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        setError(error, QStringLiteral("The key file for protected settings (%1) could not be examined.").arg(path_));
    } else if (!S_ISREG(st.st_mode)) {
        ok = false;
        setError(error, refused(path_, QStringLiteral("it is not a plain file")));
    } else if (st.st_uid != ::geteuid()) {
        ok = false;
        setError(error, refused(path_, QStringLiteral("it belongs to another user")));
    } else if ((st.st_mode & 077) != 0) {
        // Mode 0640 & 077 leaves 040 and is refused, shown as "0640"; 0600 leaves 0 and passes.
        ok = false;
        setError(error, refused(path_, QStringLiteral("other users may read or change it (mode %1); it must be 0600")
                                           .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'))));
    } else if (st.st_size != kKeySize) {
        ok = false;
        setError(error, refused(path_, QStringLiteral("it does not hold a key of the right size")));
    } else {
        size_t got = 0;
        while (got < size_t(kKeySize)) {
            const ssize_t n = ::read(fd, key + got, size_t(kKeySize) - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != size_t(kKeySize)) {
            ok = false;
            // A partly read key must not stay behind in the caller's array.
            explicit_bzero(key, kKeySize);
            setError(error, QStringLiteral("The key file for protected settings (%1) could not be read.").arg(path_));
        }
    }
    ::close(fd);
    return ok;
}

// The context is authenticated but not stored: unprotect must be given the same one, or the value
// will not open. This ties a value to its place, so it cannot be moved to another setting with a
// different context.
std::optional<QString> ProtectedValues::protect(const QString& clear, const QString& context, QString* error) const {
    if (clear.isEmpty()) return QString(); // nothing secret to hide, and no key file is needed for it
    unsigned char key[kKeySize];
    KeyGuard guard{key};
    if (!loadKey(key, KeyUse::CreateIfMissing, error)) return std::nullopt;
    QByteArray plain = clear.toUtf8();
    const QByteArray aad = context.toUtf8();
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceSize;
    // A fresh nonce for each value, since GCM loses its protection when one repeats under the same
    // key. The same text therefore gives a different result each time.
    bool ok = CRYPTO(RAND_bytes)(nonce, kNonceSize) == 1;
    CipherCtx c;
    int len = 0;
    // The order is fixed: cipher, nonce length, key and nonce, context (no output buffer), text,
    // final step, and only then the tag. The first failure stops the chain.
    ok = ok && c.ctx && CRYPTO(EVP_EncryptInit_ex)(c.ctx, CRYPTO(EVP_aes_256_gcm)(), nullptr, nullptr, nullptr) == 1 &&
         CRYPTO(EVP_CIPHER_CTX_ctrl)(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
         CRYPTO(EVP_EncryptInit_ex)(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
         CRYPTO(EVP_EncryptUpdate)(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                           int(aad.size())) == 1 &&
         CRYPTO(EVP_EncryptUpdate)(c.ctx, cipher, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                           int(plain.size())) == 1 &&
         CRYPTO(EVP_EncryptFinal_ex)(c.ctx, cipher + len, &len) == 1 &&
         CRYPTO(EVP_CIPHER_CTX_ctrl)(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
    // Done before the test of ok, so the UTF-8 copy is wiped on failure as well.
    explicit_bzero(plain.data(), size_t(plain.size()));
    if (!ok) {
        setError(error, QStringLiteral("A value could not be protected (the cipher failed)."));
        return std::nullopt;
    }
    return kMarker + QString::fromLatin1(out.toBase64());
}

std::optional<QString> ProtectedValues::unprotect(const QString& stored, const QString& context, QString* error) const {
    if (!isProtectedText(stored)) return stored; // an older clear value, or empty
    const QByteArray blob =
        QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Also catches bad Base64, which decodes to an empty array. 28 bytes is the least, nonce and
    // tag around an empty text; it keeps cipherLen from going negative.
    if (blob.size() < kNonceSize + kTagSize) {
        setError(error, QStringLiteral("A protected value is damaged."));
        return std::nullopt;
    }
    unsigned char key[kKeySize];
    KeyGuard guard{key};
    if (!loadKey(key, KeyUse::ReadOnly, error)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const auto* cipher = nonce + kNonceSize;
    const int cipherLen = int(blob.size()) - kNonceSize - kTagSize;
    QByteArray tag = blob.right(kTagSize);
    const QByteArray aad = context.toUtf8();
    QByteArray plain(cipherLen, '\0');
    CipherCtx c;
    int len = 0, total = 0;
    bool ok = c.ctx && CRYPTO(EVP_DecryptInit_ex)(c.ctx, CRYPTO(EVP_aes_256_gcm)(), nullptr, nullptr, nullptr) == 1 &&
              CRYPTO(EVP_CIPHER_CTX_ctrl)(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              CRYPTO(EVP_DecryptInit_ex)(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
              CRYPTO(EVP_DecryptUpdate)(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                                int(aad.size())) == 1 &&
              CRYPTO(EVP_DecryptUpdate)(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, cipher, cipherLen) == 1;
    total = len;
    // The tag has to be set before the final step, which compares it. Until that succeeds the
    // decrypted bytes are unverified and must not be returned.
    ok = ok && CRYPTO(EVP_CIPHER_CTX_ctrl)(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
         CRYPTO(EVP_DecryptFinal_ex)(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    if (!ok) {
        explicit_bzero(plain.data(), size_t(plain.size()));
        setError(error, QStringLiteral("A protected value could not be opened: it was made with another key or "
                                       "is damaged."));
        return std::nullopt;
    }
    total += len;
    // Every character back as it went in: a leading byte order mark is part of the value.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString result = utf8(QByteArrayView(plain.constData(), total));
    explicit_bzero(plain.data(), size_t(plain.size()));
    return result;
}

} // namespace platform
