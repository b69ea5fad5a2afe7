#pragma once
// What the file transfer tests and the benchmark share: file contents and their hashes, files
// written into a folder, and the save dialog answered with a chosen path.

#include "tests/support/answerer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace zztest {

inline QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Bytes that differ from their neighbours and from one seed to the next.
inline QByteArray pattern(qint64 size, int seed = 0) {
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return b;
}

// Writes the file into the folder and returns its path (empty when it cannot be written).
inline QString writeInto(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return {};
    return path;
}

// Every save dialog is answered with the path that path() gives then; an empty one cancels.
inline void answerSaveDialogs(BoxAnswerer& answerer, std::function<QString()> path) {
    answerer.onModal([path = std::move(path)](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        const QString chosen = fd ? path() : QString();
        if (chosen.isEmpty()) return int(QDialog::Rejected);
        fd->selectFile(chosen);
        return int(QDialog::Accepted);
    });
}

} // namespace zztest
