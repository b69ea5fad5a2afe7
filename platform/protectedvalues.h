#pragma once
// Values stored protected for the current user (the stored passwords).
//
// A protected value is AES-256-GCM under a random per-user key kept in its own file
// ($XDG_DATA_HOME/VarnelIRC/settings.key, 32 bytes, mode 0600). The key file is refused when it is
// not a plain file owned by the user, or when others may read or write it. The stored text is
// "{protected:v1}" followed by base64 of nonce, cipher text and tag; the context (section and key)
// is bound in as associated data, so a value copied to another key does not read.
//
// A stored text without the marker is an older clear value: it reads unchanged. An empty value is
// stored as the empty text. Error texts name files and reasons, never a value.

#include <QString>

#include <optional>
#include <sys/types.h>

namespace platform {

class ProtectedValues {
public:
    static QString defaultKeyFilePath();
    static bool isProtectedText(const QString& stored);

    explicit ProtectedValues(const QString& keyFilePath = defaultKeyFilePath());

    QString keyFilePath() const { return path_; }

    // The text to store for a clear value; the key file is made when there is none yet.
    // Nothing on failure (error says why).
    std::optional<QString> protect(const QString& clear, const QString& context, QString* error = nullptr) const;
    // The clear value of a stored text; nothing when a protected text cannot be opened.
    std::optional<QString> unprotect(const QString& stored, const QString& context, QString* error = nullptr) const;

private:
    enum class KeyUse { ReadOnly, CreateIfMissing };
    bool loadKey(unsigned char (&key)[32], KeyUse use, QString* error) const;
    bool createKey(QString* error) const;

    QString path_;
};

} // namespace platform
