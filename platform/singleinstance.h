#pragma once
// One running copy of the program per user: a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR), held for as long as the object lives. A lock left by a copy that died is taken
// over; a lock of a copy that still runs is never broken, however old it is.

#include <QString>

#include <memory>

class QLockFile;

namespace platform {

class SingleInstance {
public:
    // name: the lock's file name without folder ("zuriziziz.lock").
    explicit SingleInstance(const QString& name = QStringLiteral("zuriziziz.lock"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object now holds the lock (also when it already held it); false while another
    // copy holds it. A lock that cannot be made at all (no writable folder) lets the program run.
    bool acquire();
    bool isHeld() const { return held_; }
    void release();

    // Where the lock lives: $XDG_RUNTIME_DIR, else Qt's runtime folder, else the temp folder.
    static QString lockPath(const QString& name);

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

} // namespace platform
