#pragma once
// A child process for tests that cannot outlive the test: it runs in its own process group, and a small
// watcher process kills that whole group when the ScopedProcess is destroyed, when the program exits by
// itself (its forked workers go too), and when the test process dies, even by SIGKILL.

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace zztest {

class ScopedProcess {
public:
    struct Options {
        QString workDir;     // empty: the current folder
        QString logFile;     // stdout and stderr go here (appended); empty: /dev/null
        QStringList env;     // "NAME=value" entries added to (or replacing in) the test's environment
        QStringList cleanup; // a program and its arguments run by the watcher after the group is gone
    };

    ScopedProcess() = default;
    ~ScopedProcess();
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

    // Starts program (a path, or a name looked up in PATH). False when it cannot be started.
    bool start(const QString& program, const QStringList& args, const Options& options = {});
    // Sends SIGTERM to the group, SIGKILL after graceMs, and waits for the watcher (bounded).
    // Returns the program's exit code (128 + signal when killed by one), -1 when it was not running.
    int stop(int graceMs = 500);

    bool isRunning();
    pid_t pid() const { return pid_; } // the program; also its process group
    int exitCode() const { return exitCode_; }
    QString errorString() const { return error_; }

private:
    pid_t pid_ = 0;
    pid_t watcher_ = 0;
    int lifeline_ = -1;
    int exitCode_ = -1;
    bool reaped_ = false;
    QString error_;
    bool reapWatcher(int timeoutMs);
};

// The full path of a program found in PATH (and the sbin folders), or empty.
QString findProgram(const QString& name);

} // namespace zztest
