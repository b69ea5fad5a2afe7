// The machine policy file as an administrator (or anyone who got to write it) leaves it, and stored
// protected values as they come back from a settings file: neither may crash or leak, a protected
// value opens only to its own clear text, and a text that is not one of ours reads unchanged.
#include "fuzz/support.h"
#include "platform/machinepolicy.h"
#include "platform/protectedvalues.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

QTemporaryDir& folder() {
    // The policy file is written at every input.
    static QTemporaryDir dir(memoryTempDirTemplate());
    return dir;
}

void policy(const QByteArray& text) {
    const QString path = folder().path() + QStringLiteral("/policy.conf");
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const platform::MachinePolicy p(path);
    static const char* const names[] = {"ServerName", "DCCPort", "Blob", "", "Port", "sz"};
    for (const QString& key :
         {platform::MachinePolicy::programKeyPath(), QStringLiteral("SOFTWARE\\Other"), QStringLiteral("")}) {
        for (const char* name : names) {
            const auto v = p.query(platform::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name));
            if (v) check(v->byteLength() >= 0);
            check(!p.query(platform::HKEY_CURRENT_USER, key, QString::fromLatin1(name)));
        }
    }
    // A name taken from the file itself: the text before the first "=" of its first value line.
    const qsizetype eq = text.indexOf('=');
    if (eq > 0) {
        const QByteArray line = text.left(eq);
        const QString name = QString::fromUtf8(line.mid(line.lastIndexOf('\n') + 1)).trimmed();
        (void)p.query(platform::HKEY_LOCAL_MACHINE, platform::MachinePolicy::programKeyPath(), name);
    }
}

void stored(uint8_t mode, const QByteArray& bytes) {
    static const platform::ProtectedValues values(folder().path() + QStringLiteral("/settings.key"));
    const QString context = (mode & 2) ? QStringLiteral("General/Password") : QStringLiteral("Proxy/Password");
    const QString text = QString::fromUtf8(bytes);
    QString error;
    const auto clear = values.unprotect(text, context, &error);
    if (!platform::ProtectedValues::isProtectedText(text)) check(clear && *clear == text);
    // What we protect opens to the same text, under its own context only.
    const auto sealed = values.protect(text, context, &error);
    check(sealed.has_value());
    const auto back = values.unprotect(*sealed, context, &error);
    check(back && *back == text);
    if (!text.isEmpty()) check(!values.unprotect(*sealed, context + QStringLiteral("x"), &error));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !folder().isValid()) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        stored(data[0], bytes);
    else
        policy(bytes);
    return 0;
}
