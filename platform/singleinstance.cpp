#include "platform/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

SingleInstance::SingleInstance(const QString& name) : path_(lockPath(name)) {}

SingleInstance::~SingleInstance() {
    release();
}

QString SingleInstance::lockPath(const QString& name) {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
    return QDir(dir).filePath(name);
}

bool SingleInstance::acquire() {
    if (held_) return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a dead owner makes a lock stale; a long-running copy keeps it.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        held_ = true;
        return true;
    }
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    // Without a usable folder there is no way to tell, and refusing to start would help nobody.
    return error != QLockFile::LockFailedError;
}

void SingleInstance::release() {
    if (lock_ && held_) lock_->unlock();
    lock_.reset();
    held_ = false;
}

} // namespace platform
