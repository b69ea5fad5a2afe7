/*
 * Picks unused loopback ports, finds out which process listens on a port, and manages temporary
 * folders that do not pile up. Ownership is worked out in two steps from /proc: the port leads to
 * a socket inode, and the inode to a process with a descriptor for it. Port picking keeps a
 * per-process record of what it gave out, guarded by a mutex. Folder names carry the pid of their
 * creator, which is how a later process recognizes leftovers.
 */
#include "tests/support/netutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zztest {

namespace {

int ephemeralLow() {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = f.readAll().simplified().split(' ');
        bool ok = false;
        const int low = parts.value(0).toInt(&ok);
        // The file holds two numbers, such as "32768 60999", and the first is wanted. A start of
        // 12000 or less would leave too small a range above 10000, so the fallback is used
        // instead.
        if (ok && low > 12000) return low;
    }
    return 32768;
}

// Tells only about this moment, since the socket is closed again before returning. SO_REUSEADDR is
// not set, so a TCP port still held by connections in TIME_WAIT is refused too. TCP and UDP ports
// are separate, hence the type.
bool bindable(quint16 port, int type = SOCK_STREAM) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The inode of the socket listening on 127.0.0.1:port or 0.0.0.0:port, or 0.
quint64 listeningInode(quint16 port) {
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray local = "0100007F:" + portHex;
    const QByteArray any = "00000000:" + portHex;
    f.readLine(); // header
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (cols.size() < 10 || cols[3] != "0A") continue;
        if (cols[1] == local || cols[1] == any) return cols[9].toULongLong();
    }
    return 0;
}

// Each entry in fd is a link, and one for a socket reads like "socket:[12345]". These links point
// to no real path, so QDir::System is needed to have them listed. A folder that may not be read
// gives no names and so false, the same answer as for a process without the socket.
bool processHoldsSocket(const QString& pidDir, const QByteArray& target) {
    QDir fds(pidDir + QStringLiteral("/fd"));
    const QStringList names = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        char buf[64];
        const QByteArray p = QFile::encodeName(fds.filePath(n));
        const ssize_t len = ::readlink(p.constData(), buf, sizeof buf - 1);
        if (len > 0 && QByteArray(buf, len) == target) return true;
    }
    return false;
}

pid_t processGroupOf(const QString& pidDir) {
    QFile f(pidDir + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    // pid (comm) state ppid pgrp ...; comm may hold blanks, so count from the last ')'.
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0) return -1;
    // For "123 (a b) S 1 123 ..." this starts at the state, so rest is S, 1, 123 and the group is
    // at index 2.
    const QList<QByteArray> rest = s.mid(close + 2).split(' ');
    return rest.size() > 2 ? pid_t(rest[2].toInt()) : -1;
}

} // namespace

quint16 freePort() {
    static QMutex mutex;
    static QSet<quint16> handedOut;
    QMutexLocker lock(&mutex);
    const int high = ephemeralLow();
    const int low = 10000;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const quint16 p = quint16(QRandomGenerator::global()->bounded(low, high));
        // The record covers ports given out but not yet bound, which a bind test alone would offer
        // twice. Entries are never removed, and 0 comes back after 2000 misses.
        if (handedOut.contains(p) || !bindable(p)) continue;
        handedOut.insert(p);
        return p;
    }
    return 0;
}

quint16 freeUdpPorts(int count) {
    static QMutex mutex;
    static QSet<quint16> handedOut;
    QMutexLocker lock(&mutex);
    // Keeps the whole run below the ephemeral range: with a start of 32768 and count 3, first is
    // at most 32764 and the last port 32766.
    const int high = ephemeralLow() - count;
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const quint16 first = quint16(QRandomGenerator::global()->bounded(10000, high));
        bool all = true;
        for (int i = 0; i < count && all; ++i)
            all = !handedOut.contains(quint16(first + i)) && bindable(quint16(first + i), SOCK_DGRAM);
        if (!all) continue;
        for (int i = 0; i < count; ++i)
            handedOut.insert(quint16(first + i));
        return first;
    }
    return 0;
}

bool isListeningBy(pid_t pgid, quint16 port) {
    const quint64 inode = listeningInode(port);
    if (!inode || pgid <= 0) return false;
    const QByteArray target = "socket:[" + QByteArray::number(inode) + "]";
    // The group's leader has the group number as its pid, so this look usually saves the scan of
    // all processes.
    if (processHoldsSocket(QStringLiteral("/proc/%1").arg(pgid), target)) return true;
    // Any other member of the process group (forked workers).
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& p : pids) {
        bool ok = false;
        p.toInt(&ok);
        if (!ok) continue;
        const QString dir = QStringLiteral("/proc/") + p;
        if (processGroupOf(dir) == pgid && processHoldsSocket(dir, target)) return true;
    }
    return false;
}

// Several processes may share the socket after a fork; the first one found is returned. -1 also
// covers an owner whose descriptors this user may not read.
pid_t listenerOf(quint16 port) {
    const quint64 inode = listeningInode(port);
    if (!inode) return 0;
    const QByteArray target = "socket:[" + QByteArray::number(inode) + "]";
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& p : pids) {
        bool ok = false;
        const int pid = p.toInt(&ok);
        if (ok && processHoldsSocket(QStringLiteral("/proc/") + p, target)) return pid;
    }
    return -1;
}

bool canConnect(quint16 port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // A refused connection makes the socket writable as well, so only SO_ERROR tells success
        // from failure. Success means that the kernel completed the handshake; the server need not
        // have called accept yet.
        if (::poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

// ---- TempDir

namespace {

const QString kPrefix = QStringLiteral("zz-fx-");

// Removes folders of this kind whose test process no longer runs (left by a test killed on timeout).
void sweepStale() {
    static bool done = false;
    if (done) return;
    done = true;
    QDir tmp(QDir::tempPath());
    const QStringList names = tmp.entryList({kPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        // zz-fx-<pid>-<tag>-XXXXXX
        const QStringList parts = n.mid(kPrefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const int pid = parts.value(0).toInt(&ok);
        if (!ok || pid <= 0 || pid == int(::getpid())) continue;
        // Signal 0 only tests whether the pid exists, and EPERM means that it does but belongs to
        // another user. For zz-fx-4242-tmp-AbCdEf the pid tested is 4242. If that number is in use
        // again, the folder stays for a later sweep.
        if (::kill(pid, 0) == 0 || errno == EPERM) continue;
        QDir(tmp.filePath(n)).removeRecursively();
    }
}

} // namespace

// The comma expression runs the sweep before the new folder is made. QTemporaryDir creates its
// folder for the owner alone, so access for others has to be added afterwards.
TempDir::TempDir(const QString& tag, bool worldAccessible)
    : dir_((sweepStale(), QDir::tempPath() + QLatin1Char('/') + kPrefix + QString::number(::getpid()) +
                              QLatin1Char('-') + tag + QStringLiteral("-XXXXXX"))) {
    if (dir_.isValid() && worldAccessible)
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
}

// The mode is set separately because the umask would cut it down at creation.
QString TempDir::writableSubdir(const QString& name) {
    const QString p = dir_.filePath(name);
    QDir().mkpath(p);
    ::chmod(QFile::encodeName(p).constData(), 0777);
    return p;
}

// Replaces an existing file. The folder part of name must exist already, and the final mode does
// not depend on the umask.
bool TempDir::writeFile(const QString& name, const QByteArray& content, bool worldReadable) {
    QFile f(dir_.filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(content) == content.size();
    f.close();
    ::chmod(QFile::encodeName(f.fileName()).constData(), worldReadable ? 0644 : 0600);
    return ok;
}

} // namespace zztest
