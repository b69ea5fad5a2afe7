/*
 * Runs a program under a small watcher process, so that the program is stopped even when the test
 * dies without any cleanup. start() forks the watcher, which forks the program into its own
 * process group and sends back a StartReport. The test holds the write end of a lifeline pipe;
 * when that end closes, the watcher kills the group, collects what is left, runs the optional
 * cleanup command and exits with the program's code. The test only ever waits for the watcher, so
 * the watcher's exit means that all of this is over.
 */
#include "tests/support/process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zztest {

namespace {

struct StartReport {
    pid_t pid;
    int execErrno;
};

// Ignored signals and the signal mask survive exec, so without this the program would inherit the
// test's settings. The watcher would also run the test's handlers. The kernel refuses the change
// for SIGKILL and SIGSTOP, which does no harm.
void resetSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Holds prepared argv/envp arrays: nothing may allocate between fork and exec.
struct CStrings {
    // ptrs points into these strings, so store must not change after construction, and a copy of
    // the object would still point into the original.
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    explicit CStrings(const std::vector<std::string>& s) : store(s) {
        for (auto& x : store)
            ptrs.push_back(x.data());
        ptrs.push_back(nullptr);
    }
    char** get() { return ptrs.data(); }
};

std::vector<std::string> toStd(const QStringList& l) {
    std::vector<std::string> out;
    for (const QString& s : l)
        out.push_back(QFile::encodeName(s).toStdString());
    return out;
}

// The "=" is part of the comparison, so an extra HOME=/x replaces HOME=/root but leaves HOMEDIR=/y
// alone. Inherited entries are passed on as their original bytes.
std::vector<std::string> mergedEnv(const QStringList& extra) {
    std::vector<std::string> out;
    QStringList names;
    for (const QString& e : extra)
        names << e.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
    for (char** e = environ; *e; ++e) {
        const QString s = QString::fromLocal8Bit(*e);
        bool replaced = false;
        for (const QString& n : names)
            if (s.startsWith(n)) replaced = true;
        if (!replaced) out.push_back(*e);
    }
    for (const std::string& s : toStd(extra))
        out.push_back(s);
    return out;
}

// All len bytes through io (a read or a write), resumed after interruptions and short transfers.
template <typename Byte, typename Io> bool transferAll(int fd, Byte* p, size_t len, Io io) {
    while (len > 0) {
        const ssize_t n = io(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        // End of file before all bytes arrived counts as failure. The watcher relies on this to
        // recognize a successful exec.
        if (n <= 0) return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t len) {
    return transferAll(fd, static_cast<const char*>(data), len,
                       [](int f, const char* p, size_t n) { return ::write(f, p, n); });
}

bool readAll(int fd, void* data, size_t len) {
    return transferAll(fd, static_cast<char*>(data), len, [](int f, char* p, size_t n) { return ::read(f, p, n); });
}

// Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) becomes 137.
int statusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void closeRange(unsigned from, unsigned to) {
    if (from > to) return;
    if (::close_range(from, to, 0) == 0) return;
    struct rlimit rl {};
    // Used when the close_range call fails, as on a kernel without it. The limit matters because
    // the last range runs up to the largest unsigned number, far too many to close one by one.
    unsigned max = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < max) max = unsigned(rl.rlim_cur);
    for (unsigned fd = from; fd <= to && fd < max; ++fd)
        ::close(int(fd));
}

// Closes three ranges around the two kept descriptors, which must differ. With 5 and 6 these are 3
// to 4, an empty one that closeRange skips, and 7 upwards. Standard input, output and error stay
// open.
void closeAllBut(int a, int b) {
    const unsigned lo = unsigned(a < b ? a : b), hi = unsigned(a < b ? b : a);
    closeRange(3, lo - 1);
    closeRange(lo + 1, hi - 1);
    closeRange(hi + 1, ~0U);
}

// Runs in the watcher (a forked copy of the test process): only async-signal-safe calls from here on.
[[noreturn]] void watcherMain(int lifeline, int report, const char* program, char** argv, char** envp,
                              const char* workDir, const char* logFile, const char* cleanupProgram,
                              char** cleanupArgv) {
    resetSignals();
    // Its own session: a signal to the test's process group (a runner's timeout, Ctrl-C) must not take the
    // watcher down with the test, or nothing would be left to stop the program.
    ::setsid();
    // The watcher never execs: drop every descriptor of the test (sockets, listeners) so that closing them
    // in the test still closes them.
    closeAllBut(lifeline, report);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Carries the errno of a failed start from the child. A successful exec closes the write end
    // through O_CLOEXEC, so the watcher reads end of file instead of a number and leaves execErrno
    // at 0.
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        StartReport r{-1, errno};
        writeAll(report, &r, sizeof r);
        ::_exit(127);
    }
    // Parent and child both call setpgid, because either may run first. The group therefore exists
    // before the report goes out, and the test can signal it at once.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::close(execPipe[0]);
        if (*workDir && ::chdir(workDir) != 0) {
            const int e = errno;
            writeAll(execPipe[1], &e, sizeof e);
            ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = *logFile ? ::open(logFile, O_WRONLY | O_CREAT | O_APPEND, 0644) : ::open("/dev/null", O_WRONLY);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program, argv, envp);
        const int e = errno;
        writeAll(execPipe[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    StartReport r{child, 0};
    if (child < 0) {
        r.execErrno = errno;
    } else {
        ::setpgid(child, child);
        int e = 0;
        if (readAll(execPipe[0], &e, sizeof e)) r.execErrno = e;
    }
    ::close(execPipe[0]);
    writeAll(report, &r, sizeof r);
    ::close(report);
    if (child < 0) ::_exit(127);

    int code = -1;
    bool childDone = false;
    // As a subreaper the watcher also inherits orphaned descendants, so it waits for any child but
    // takes the exit code from the program alone. The poll wakes at once when the lifeline closes;
    // otherwise the program's exit is noticed within about 20 ms.
    for (;;) {
        int status = 0;
        pid_t w;
        while ((w = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (w == child) {
                childDone = true;
                code = statusToCode(status);
            }
        }
        if (childDone) break;
        pollfd p{lifeline, POLLIN, 0};
        const int n = ::poll(&p, 1, 20);
        if (n > 0) // the test closed its end or died: take the program down
            ::kill(-child, SIGKILL);
    }
    // Workers the program forked, and anything left in its group.
    ::kill(-child, SIGKILL);
    // Each exit raises SIGCHLD: held back from here on, it stays pending for sigtimedwait, which wakes at the
    // next exit (an exit before this point is found by waitpid). Bounded to about a second.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, nullptr);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        const pid_t w = ::waitpid(-1, &status, WNOHANG);
        if (w < 0 && errno == ECHILD) break;
        if (w == 0) {
            const struct timespec ts {
                0, 10 * 1000 * 1000
            };
            ::sigtimedwait(&chld, nullptr, &ts);
        }
    }
    ::sigprocmask(SIG_UNBLOCK, &chld, nullptr);
    // Runs after the group was killed, so it can remove what the program left behind. There is no
    // time limit here: the watcher does not exit until the command does. An empty string means
    // that none was given.
    if (*cleanupProgram) {
        const pid_t c = ::fork();
        if (c == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execve(cleanupProgram, cleanupArgv, envp);
            ::_exit(127);
        }
        if (c > 0) {
            int status = 0;
            ::waitpid(c, &status, 0);
        }
    }
    ::_exit(code < 0 ? 255 : code);
}

} // namespace

// A name with a slash is taken as a path and not searched for. The sbin folders are added because
// the PATH of an ordinary user often lacks them, and servers are installed there.
QString findProgram(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return QFileInfo(name).isExecutable() ? name : QString();
    QStringList dirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs << QStringLiteral("/usr/local/sbin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    for (const QString& d : dirs) {
        const QFileInfo fi(d + QLatin1Char('/') + name);
        if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    }
    return QString();
}

ScopedProcess::~ScopedProcess() {
    stop(200);
}

// Returns once the exec has succeeded or failed, not when the program is ready for use. A program
// still held from an earlier start is stopped first. On failure error_ holds the reason and no
// process is kept.
bool ScopedProcess::start(const QString& program, const QStringList& args, const Options& o) {
    if (pid_ > 0) stop();
    error_.clear();
    exitCode_ = -1;
    reaped_ = false;
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        error_ = QStringLiteral("program not found: %1").arg(program);
        return false;
    }
    QString cleanupPath;
    if (!o.cleanup.isEmpty()) {
        cleanupPath = findProgram(o.cleanup.first());
        if (cleanupPath.isEmpty()) {
            error_ = QStringLiteral("program not found: %1").arg(o.cleanup.first());
            return false;
        }
    }
    // Everything the watcher needs is converted here, before the fork. In a copy of a process with
    // several threads, another thread may have held the allocator's lock, and allocating there
    // could hang.
    const std::string prog = QFile::encodeName(path).toStdString();
    CStrings argv(toStd(QStringList{path} + args));
    CStrings envp(mergedEnv(o.env));
    const std::string workDir = QFile::encodeName(o.workDir).toStdString();
    const std::string logFile = QFile::encodeName(o.logFile).toStdString();
    const std::string cleanupProg = QFile::encodeName(cleanupPath).toStdString();
    CStrings cleanupArgv(toStd(o.cleanup.isEmpty() ? QStringList() : QStringList{cleanupPath} + o.cleanup.mid(1)));

    // life is never written to; only the closing of its write end carries meaning, and the kernel
    // does that even if the test crashes. report carries a single StartReport back.
    int life[2], report[2];
    if (::pipe2(life, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const pid_t w = ::fork();
    if (w == 0) {
        ::close(life[1]);
        ::close(report[0]);
        watcherMain(life[0], report[1], prog.c_str(), argv.get(), envp.get(), workDir.c_str(), logFile.c_str(),
                    cleanupProg.c_str(), cleanupArgv.get());
    }
    ::close(life[0]);
    ::close(report[1]);
    if (w < 0) {
        error_ = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(life[1]);
        ::close(report[0]);
        return false;
    }
    watcher_ = w;
    lifeline_ = life[1];
    // These values stand if the watcher dies before it reports, so that case ends as an I/O error.
    StartReport r{-1, EIO};
    const bool got = readAll(report[0], &r, sizeof r);
    ::close(report[0]);
    if (!got || r.pid <= 0 || r.execErrno != 0) {
        error_ = QStringLiteral("cannot start %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(got ? r.execErrno : EIO)));
        pid_ = r.pid > 0 ? r.pid : 0;
        // The watcher exists even though the program did not start. This closes the lifeline and
        // collects the watcher, so that it does not stay behind as a zombie.
        stop(0);
        pid_ = 0;
        return false;
    }
    pid_ = r.pid;
    return true;
}

// Returns true once the watcher is gone, also when it was collected earlier. The exit is tested
// before the deadline, so a timeout of 0 makes exactly one look without waiting. The exit code is
// stored just once, because waitpid delivers a status a single time.
bool ScopedProcess::reapWatcher(int timeoutMs) {
    if (watcher_ <= 0) return true;
    QDeadlineTimer deadline(timeoutMs);
    // The watcher's pid file descriptor becomes readable when it exits.
    const int exitFd = timeoutMs != 0 ? int(::syscall(SYS_pidfd_open, watcher_, 0)) : -1;
    const auto closeExitFd = qScopeGuard([exitFd] {
        if (exitFd >= 0) ::close(exitFd);
    });
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(watcher_, &status, WNOHANG);
        if (r == watcher_ || (r < 0 && errno == ECHILD)) {
            if (r == watcher_ && !reaped_) {
                exitCode_ = statusToCode(status);
                // The watcher exits 255 when it never saw the program's own status.
                if (exitCode_ == 255) exitCode_ = -1;
            }
            reaped_ = true;
            watcher_ = 0;
            return true;
        }
        if (deadline.hasExpired()) return false;
        // Without pid file descriptors (an old kernel) the wait looks again every few milliseconds.
        const qint64 cap = exitFd >= 0 ? 1000 : 2;
        pollfd p{exitFd, POLLIN, 0};
        ::poll(exitFd >= 0 ? &p : nullptr, exitFd >= 0 ? 1 : 0,
               int(deadline.isForever() ? cap : qBound(qint64(1), deadline.remainingTime(), cap)));
    }
}

// Follows the watcher, not the program itself. It can stay true for a moment after the program
// ended, while leftovers and the cleanup command are dealt with.
bool ScopedProcess::isRunning() {
    if (pid_ <= 0) return false;
    return !reapWatcher(0);
}

// Asks the group to end with SIGTERM, then after graceMs kills it and closes the lifeline. Signals
// go out only while the watcher has not been collected, since the group number may be reused
// later. The grace time also covers the watcher's own final work. If the program had already
// ended, its stored code is returned; once everything is collected, a further call gives -1.
int ScopedProcess::stop(int graceMs) {
    if (pid_ <= 0 && watcher_ <= 0) return -1;
    if (watcher_ > 0 && pid_ > 0 && !reapWatcher(0)) {
        ::kill(-pid_, SIGTERM);
        if (!reapWatcher(graceMs)) {
            ::kill(-pid_, SIGKILL);
            if (lifeline_ >= 0) {
                ::close(lifeline_);
                lifeline_ = -1;
            }
            reapWatcher(5000);
        }
    }
    // Also reached when the program ended by itself or within the grace time, when the pipe end is
    // still open and would otherwise leak.
    if (lifeline_ >= 0) {
        ::close(lifeline_);
        lifeline_ = -1;
    }
    reapWatcher(5000);
    pid_ = 0;
    return exitCode_;
}

} // namespace zztest
