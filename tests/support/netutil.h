#pragma once
// Small helpers for tests that run peers: free loopback ports, throw-away folders, listening checks.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace zztest {

// A TCP port on 127.0.0.1 that nothing listens on now. Ports are picked at random below the kernel's
// ephemeral range (so outgoing connections never hold them), checked by binding, and never handed out twice
// by one process. Another process may still take it before it is used: fixtures check that their own
// process is the listener and retry with other ports.
quint16 freePort();
// The first of count consecutive UDP ports on 127.0.0.1 that nothing holds now, picked the same way.
quint16 freeUdpPorts(int count = 1);

// A folder under the system temp folder, removed with everything in it when this goes away.
// worldAccessible: mode 0755, for servers that drop to user nobody (see writableSubdir).
// Folders left by a test process that was killed are removed by the next one.
class TempDir {
public:
    explicit TempDir(const QString& tag = QStringLiteral("tmp"), bool worldAccessible = false);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // A subfolder that every user may write (mode 0777): pid and log files of a server that drops to nobody.
    QString writableSubdir(const QString& name);
    bool writeFile(const QString& name, const QByteArray& content, bool worldReadable = true);

private:
    QTemporaryDir dir_;
};

// True when a socket of process pid listens on 127.0.0.1:port (read from /proc).
bool isListeningBy(pid_t pid, quint16 port);
// The pid of the process that listens on 127.0.0.1:port, 0 when none, -1 when the socket's owner is unknown.
pid_t listenerOf(quint16 port);

// True when a TCP connection to 127.0.0.1:port succeeds within timeoutMs.
bool canConnect(quint16 port, int timeoutMs = 1000);

} // namespace zztest
