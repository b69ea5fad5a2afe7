#pragma once
// Machine-wide policy values: a read-only file that an administrator writes
// (/etc/varnelirc/policy.conf). It stands in for the registry's machine part, so its values
// are typed like registry values:
//
//   [SOFTWARE\VarnelIRC Zuriziziz]      optional; values before any header belong to this key
//   ServerName=irc.example.org          text (REG_SZ), blanks around it dropped; "..." keeps them,
//                                       "sz:" in front forces text
//   DCCPort=dword:6667                  a 32-bit number (REG_DWORD), decimal or 0x hexadecimal
//   Blob=hex:0A0B0C                     raw bytes (REG_BINARY), pairs optionally split by "," or blanks
//
// Lines starting with ";" or "#" are comments. Names compare without regard to case. A line that
// cannot be understood makes only that value unreadable. The file is read anew at every query. A
// file that any user may write, or that belongs to another user than root (or the program's own
// user, for tests), counts as no policy at all.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// Registry roots as the callers name them; only the machine root has values here.
enum RegistryRoot : uint32_t {
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
};

struct RegistryValue {
    enum Type { Sz = 1, Binary = 3, Dword = 4 };
    Type type = Sz;
    QString text;        // Sz
    uint32_t number = 0; // Dword
    QByteArray bytes;    // Binary
    // Bytes the value would take in the registry (text with its terminating NUL, as UTF-8).
    qsizetype byteLength() const;
};

class MachinePolicy {
public:
    static QString defaultFilePath() { return QStringLiteral("/etc/varnelirc/policy.conf"); }
    // The key that holds the program's policy values.
    static QString programKeyPath() { return QStringLiteral("SOFTWARE\\VarnelIRC Zuriziziz\\"); }

    explicit MachinePolicy(const QString& filePath = defaultFilePath()) : path_(filePath) {}

    QString filePath() const { return path_; }

    // The typed value, or nothing when the file, the key or the value is absent, unreadable or malformed.
    std::optional<RegistryValue> query(uint32_t root, const QString& keyPath, const QString& name) const;

private:
    QString path_;
};

} // namespace platform
