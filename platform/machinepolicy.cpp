#include "platform/machinepolicy.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "SOFTWARE\VarnelIRC Zuriziziz\" and "software\varnelirc zuriziziz" name one key.
QString normalKeyPath(QString path) {
    path = path.trimmed();
    while (path.endsWith(u'\\'))
        path.chop(1);
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    return path.toLower();
}

std::optional<RegistryValue> parseValue(const QString& raw) {
    RegistryValue v;
    const QString trimmed = raw.trimmed();
    if (trimmed.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        const QString digits = trimmed.mid(6).trimmed();
        bool ok = false;
        qulonglong n = 0;
        if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
            n = digits.mid(2).toULongLong(&ok, 16);
        else
            n = digits.toULongLong(&ok, 10);
        if (!ok || n > 0xFFFFFFFFull || digits.startsWith(u'+') || digits.startsWith(u'-')) return std::nullopt;
        v.type = RegistryValue::Dword;
        v.number = uint32_t(n);
        return v;
    }
    if (trimmed.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
        QString hex = trimmed.mid(4);
        hex.remove(u',');
        hex.remove(u' ');
        hex.remove(u'\t');
        if (hex.size() % 2 != 0) return std::nullopt;
        for (const QChar c : hex) {
            if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return std::nullopt;
        }
        v.type = RegistryValue::Binary;
        v.bytes = QByteArray::fromHex(hex.toLatin1());
        return v;
    }
    v.type = RegistryValue::Sz;
    // Blanks around a text are the file's layout, not the value; quotes keep them when wanted.
    // "sz:" lets a text start with a type word.
    QString text = trimmed.startsWith(QStringLiteral("sz:"), Qt::CaseInsensitive) ? trimmed.mid(3).trimmed() : trimmed;
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) text = text.mid(1, text.size() - 2);
    v.text = text;
    return v;
}

} // namespace

qsizetype RegistryValue::byteLength() const {
    switch (type) {
    case Dword:
        return 4;
    case Binary:
        return bytes.size();
    case Sz:
        break;
    }
    return text.toUtf8().size() + 1;
}

std::optional<RegistryValue> MachinePolicy::query(uint32_t root, const QString& keyPath, const QString& name) const {
    if (root != HKEY_LOCAL_MACHINE || name.isEmpty()) return std::nullopt;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Policy is what the administrator decided: a file that other users or its group may change, or that
    // belongs to someone other than the administrator, decides nothing.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWOTH | S_IWGRP)) != 0 ||
        (st.st_uid != 0 && st.st_uid != ::geteuid()))
        return std::nullopt;
    // A policy file is small; never read without bound, and never ask for more room than the file has (a
    // read of the whole bound would take a megabyte at every query).
    QByteArray all = file.read(std::min<qint64>(st.st_size, 1024 * 1024));
    if (all.startsWith("\xEF\xBB\xBF")) all.remove(0, 3);
    const QString wanted = normalKeyPath(keyPath);
    QString current = normalKeyPath(programKeyPath());
    std::optional<RegistryValue> found;
    bool malformed = false;
    for (QByteArray raw : all.split('\n')) {
        if (raw.endsWith('\r')) raw.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString line = decoder(raw);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            current = normalKeyPath(trimmed.mid(1, trimmed.size() - 2));
            continue;
        }
        if (current != wanted) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0) continue;
        // The last line for a name wins, as a later registry import would.
        if (decoder.hasError() || raw.contains('\0')) {
            malformed = true;
            found.reset();
            continue;
        }
        found = parseValue(line.mid(eq + 1));
        malformed = !found;
    }
    if (malformed) return std::nullopt;
    return found;
}

} // namespace platform
