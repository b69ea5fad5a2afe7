#pragma once
// What the socket benchmarks share: pumping the event loop until a condition holds, and a server
// side that writes its burst from a process of its own.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace zzbench {

template <class F> bool pumpUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The burst is made and written in a child, so its buffers do not count in our memory. The
// caller reaps the child, whose id this returns.
template <class Make> pid_t sendFromChild(int fd, Make make) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const QByteArray bytes = make();
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n <= 0) break;
        at += n;
        left -= n;
    }
    _exit(0);
}

} // namespace zzbench
