/*
 * Writes a configuration for each proxy program on a freshly picked loopback port and hands its
 * arguments, ports and cleanup command to the inherited launch(). For user and password,
 * DanteProxy first creates a system account. That account has to go again on every way out:
 * through stop(), after a failed launch, or through the shell loop given to the watcher. start()
 * fills in the port, user and password that qtProxy() reads, so ask for the proxy only after a
 * start.
 */
#include "tests/support/proxies.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zztest {

namespace {

// sweepStaleUsers() deletes an account only when both the prefix and the comment match. Changing
// either one leaves accounts of earlier runs unrecognised.
const QByteArray kUserPrefix = "zzs-";
const QByteArray kUserComment = "Zuriziziz test proxy user";

// Gives two characters per byte, so randomHex(3) is 6 long. Hex digits can stand unquoted in a
// passwd line, in chpasswd's "name:password" input and in the shell command of the watcher.
QByteArray randomHex(int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char(QRandomGenerator::global()->bounded(256)));
    return b.toHex();
}

// Runs a program to its end (bounded); returns its exit code, -1 when it could not run.
int run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(3000)) return -1;
    if (!input.isEmpty()) p.write(input);
    // chpasswd reads until the end of its input, so without this it would wait until the time
    // limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    // A crash gives -1 too, like a failed start or a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads the file anew on each call, so retried() sees what the child process has just changed. The
// colon keeps "zzs-12-ab" from matching the longer name "zzs-12-abc".
bool userExists(const QByteArray& name) {
    QFile f(QStringLiteral("/etc/passwd"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    while (!f.atEnd())
        if (f.readLine().startsWith(name + ":")) return true;
    return false;
}

// Waits until a file in /etc goes (the lock files of the account files are removed when released), at most
// maxMs.
void waitForALockToGo(int maxMs) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    // Without inotify, a poll on no descriptors is a plain sleep of maxMs.
    if (fd < 0) {
        ::poll(nullptr, 0, maxMs);
        return;
    }
    // Any file deleted or renamed in /etc ends the wait, not just a lock, so the caller has to try
    // again to find out. A lock released before the watch is set goes unnoticed, and then maxMs
    // ends the wait.
    if (::inotify_add_watch(fd, "/etc", IN_DELETE | IN_MOVED_FROM) >= 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, maxMs);
    }
    ::close(fd);
}

// useradd and userdel fail while another process holds the account files' locks: try again once a lock
// has gone, for a while. Tests of other helpers do the same at once, so the bound of each wait differs.
bool retried(const QString& program, const QStringList& args, const std::function<bool()>& done,
             const QByteArray& input = {}) {
    // done() decides about success, not the exit code: a user that someone else has already
    // deleted counts as deleted. With 60 rounds of 50 to 99 ms, the waits add up to less than 6 s,
    // besides the time of the program runs.
    for (int i = 0; i < 60; ++i) {
        run(program, args, input);
        if (done()) return true;
        waitForALockToGo(50 + int(QRandomGenerator::global()->bounded(50)));
    }
    return false;
}

// Runs userdel at least once even when the user is gone, so callers that may be late check
// userExists() first.
void deleteUser(const QByteArray& name) {
    retried(QStringLiteral("userdel"), {QString::fromLatin1(name)}, [&] { return !userExists(name); });
}

// Users of earlier test processes that died before their watcher could delete them.
void sweepStaleUsers() {
    QFile f(QStringLiteral("/etc/passwd"));
    if (!f.open(QIODevice::ReadOnly)) return;
    // Names are collected first and deleted after the reading, because userdel replaces the file
    // being read.
    QList<QByteArray> stale;
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().split(':');
        if (cols.size() < 5 || !cols[0].startsWith(kUserPrefix) || cols[4] != kUserComment) continue;
        // "zzs-4711-a1b2c3" gives 4711. Text that is no number gives 0 and is skipped below, which
        // matters because kill() takes 0 as the caller's own process group.
        const int pid = cols[0].mid(kUserPrefix.size()).split('-').value(0).toInt();
        // Signal 0 only asks whether the process exists. Only ESRCH proves that it is gone; EPERM
        // would mean that it lives under another user.
        if (pid > 0 && pid != int(::getpid()) && ::kill(pid, 0) != 0 && errno == ESRCH) stale << cols[0];
    }
    for (const QByteArray& u : stale)
        deleteUser(u);
}

} // namespace

::testing::AssertionResult DanteProxy::start(Auth auth) {
    // Must come before user_ is overwritten, or the account of the previous start would no longer
    // be known here.
    stop();
    const bool root = ::geteuid() == 0;
    QStringList cleanup;
    if (auth == Auth::UserPassword) {
        if (!root)
            return ::testing::AssertionFailure()
                   << "SOCKS5 with user and password needs root: dante checks system accounts, and the test "
                      "creates a throw-away one";
        if (findProgram(QStringLiteral("useradd")).isEmpty() || findProgram(QStringLiteral("chpasswd")).isEmpty())
            return ::testing::AssertionFailure() << "useradd or chpasswd is missing (package passwd)";
        sweepStaleUsers();
        // The process id lets a later sweep see whether the owner still lives; the random part
        // keeps several proxies of one process apart.
        user_ = kUserPrefix + QByteArray::number(::getpid()) + "-" + randomHex(3);
        password_ = "pw" + randomHex(8);
        const QString u = QString::fromLatin1(user_);
        if (!retried(QStringLiteral("useradd"),
                     {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                      QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"),
                      QString::fromLatin1(kUserComment), u},
                     [&] { return userExists(user_); }))
            return ::testing::AssertionFailure() << "cannot create the system user " << user_.constData();
        // The password goes through standard input, so it doesn't show in the process list. The
        // account exists by now but no watcher knows it yet, so a failure has to delete it here.
        if (run(QStringLiteral("chpasswd"), {}, user_ + ":" + password_ + "\n") != 0) {
            deleteUser(user_);
            user_.clear();
            return ::testing::AssertionFailure() << "cannot set the password of the test user";
        }
        // The watcher deletes the user even when this process is killed.
        cleanup = {QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("i=0; while grep -q '^%1:' /etc/passwd && [ $i -lt 100 ]; do "
                                  "userdel %1 >/dev/null 2>&1 || sleep 0.05; i=$((i+1)); done")
                       .arg(u)};
    } else {
        // After an earlier start with a password, this keeps qtProxy() from sending old
        // credentials.
        user_.clear();
        password_.clear();
    }
    ownLog_ = QStringLiteral("danted.log");
    const bool withAuth = auth == Auth::UserPassword;
    const ::testing::AssertionResult r = launch([&](TempDir& dir, Launch& l, QString* error) {
        // Picked inside the callback, so the configuration and l.ports name the same port.
        port_ = freePort();
        QByteArray conf = R"(logoutput: ${dir}/danted.log
internal: 127.0.0.1 port = ${port}
external: 127.0.0.1
clientmethod: none
socksmethod: ${method}
${users}client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }
socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }
socks block { from: 0.0.0.0/0 to: 0.0.0.0/0 }
)";
        // The users entry is either two whole lines or nothing, which is why the template has no
        // line break after it.
        conf = fill(conf, {{"dir", QFile::encodeName(dir.path())},
                           {"port", QByteArray::number(port_)},
                           {"method", withAuth ? "username" : "none"},
                           {"users", root ? "user.privileged: root\nuser.unprivileged: nobody\n" : ""}});
        if (!dir.writeFile(QStringLiteral("danted.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        l.args = {QStringLiteral("-f"), dir.filePath(QStringLiteral("danted.conf")), QStringLiteral("-p"),
                  dir.writableSubdir(QStringLiteral("run")) + QStringLiteral("/danted.pid")};
        l.ports = {port_};
        l.cleanup = cleanup;
        return true;
    });
    // The cleanup of a failed launch may have deleted the user already, hence the check.
    if (!r && withAuth && userExists(user_)) deleteUser(user_);
    return r;
}

void DanteProxy::stop() {
    stopProcess(); // the watcher also deletes the test user
    // Catches the case where the watcher did not get to delete the user. user_ keeps its value, so
    // a repeated stop() costs just a look into the passwd file.
    if (!user_.isEmpty() && userExists(user_)) deleteUser(user_);
}

QNetworkProxy DanteProxy::qtProxy() const {
    return QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), port_, QString::fromLatin1(user_),
                         QString::fromLatin1(password_));
}

::testing::AssertionResult TinyproxyProxy::start(const QByteArray& user, const QByteArray& password) {
    user_ = user;
    password_ = password;
    ownLog_ = QStringLiteral("run/tinyproxy.log");
    return launch([this](TempDir& dir, Launch& l, QString* error) {
        port_ = freePort();
        // Run as root, tinyproxy drops to nobody: its log and pid files go to a folder nobody may write.
        const QByteArray run = QFile::encodeName(dir.writableSubdir(QStringLiteral("run")));
        QByteArray conf = R"(Port ${port}
Listen 127.0.0.1
Timeout 60
LogFile "${run}/tinyproxy.log"
LogLevel Info
PidFile "${run}/tinyproxy.pid"
MaxClients 100
Allow 127.0.0.1
DisableViaHeader Yes
)";
        // Only root can switch to another user, so otherwise these lines are left out.
        if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
        // With an empty user the proxy asks for no authentication, and the password is ignored.
        if (!user_.isEmpty()) conf += "BasicAuth " + user_ + " " + password_ + "\n";
        conf = fill(conf, {{"port", QByteArray::number(port_)}, {"run", run}});
        if (!dir.writeFile(QStringLiteral("tinyproxy.conf"), conf)) {
            *error = QStringLiteral("cannot write the configuration");
            return false;
        }
        // With -d tinyproxy stays in the foreground, so the started process remains the proxy
        // itself.
        l.args = {QStringLiteral("-d"), QStringLiteral("-c"), dir.filePath(QStringLiteral("tinyproxy.conf"))};
        l.ports = {port_};
        return true;
    });
}

QNetworkProxy TinyproxyProxy::qtProxy() const {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port_, QString::fromLatin1(user_),
                         QString::fromLatin1(password_));
}

} // namespace zztest
