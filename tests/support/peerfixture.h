#pragma once
// The common part of the fixtures that run a real server or proxy from Debian: a private folder with the
// configuration, the process in its own group (see process.h), and a bounded wait until it listens.

#include "tests/support/netutil.h"
#include "tests/support/process.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace zztest {

// Replaces each ${key} in a configuration template.
QByteArray fill(QByteArray text, const QList<std::pair<QByteArray, QByteArray>>& values);

class PeerFixture {
public:
    PeerFixture(const PeerFixture&) = delete;
    PeerFixture& operator=(const PeerFixture&) = delete;

    bool isRunning();
    pid_t pid() const { return proc_.pid(); }
    QString dir() const { return dir_ ? dir_->path() : QString(); }
    // What the program wrote to stdout and stderr, and its own log file when it has one.
    QString logText() const;
    // Milliseconds the last start took until the program listened (or was ready).
    qint64 startMs() const { return startMs_; }

protected:
    PeerFixture(QString tag, QString program) : tag_(std::move(tag)), program_(std::move(program)) {}
    ~PeerFixture() = default;

    struct Launch {
        QStringList args;
        QList<quint16> ports; // all must listen (owned by the program's process group)
        QStringList env;
        QStringList cleanup;
        std::function<bool()> ready; // also needed (checked after the ports), when set
        int timeoutMs = 5000;
    };
    // Makes a fresh folder and calls configure(folder) for the configuration, up to three times when the
    // program dies at once or another process holds one of its ports.
    ::testing::AssertionResult launch(const std::function<bool(TempDir& dir, Launch& l, QString* error)>& configure);
    void stopProcess();
    QString ownLog_; // file name of the program's own log inside the folder, if any

private:
    enum class Outcome { Ok, Retry, Fail };
    Outcome launchOnce(const Launch& l, QString* error);

    QString tag_;
    QString program_;
    std::unique_ptr<TempDir> dir_;
    ScopedProcess proc_;
    qint64 startMs_ = 0;
};

} // namespace zztest
