// What a proxy and a server send through the socket kit, over a real loopback connection: the first
// input byte picks the proxy kind, the line end and a small line limit, the next bytes the sizes of
// the reads the bytes arrive in. Whatever comes, every offered line stays within the limit (marker
// included), and no more bytes are offered than were sent.
#include "kit/ipports.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// The far end is a plain socket: it only writes, and its writes are what the input is about.
struct Listener {
    int fd = -1;
    quint16 port = 0;
};

const Listener& listener() {
    static const Listener l = [] {
        Listener s;
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        check(s.fd >= 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        check(::bind(s.fd, reinterpret_cast<sockaddr*>(&a), len) == 0);
        check(::listen(s.fd, 16) == 0);
        check(::getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        s.port = ntohs(a.sin_port);
        return s;
    }();
    return l;
}

int acceptPeer(const QDeadlineTimer& deadline) {
    pollfd p {listener().fd, POLLIN, 0};
    if (::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0))) != 1) return -1;
    const int fd = ::accept4(listener().fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    // Each piece leaves at once, not held back until the last one is acknowledged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Sleeps until something happens (the kit's socket readable, in practice): the bytes are read as soon
// as they are there.
void waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    listener();
    // Only keeps a stuck input from sleeping past its deadline.
    static QTimer wake;
    wake.start(250);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const QByteArray markers[] = {"\n", "\r\n", "", "\r\n\r\n"};
    const uint8_t mode = data[0];
    const QByteArray eol = markers[(mode >> 2) & 3];
    const int maxLine = 1 + data[1] % 64;
    const uint8_t sizes = data[2];
    const char* input = reinterpret_cast<const char*>(data + 3);
    const qsizetype inputSize = qsizetype(size - 3);

    kit::IPPortS port;
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setEOL(eol);
    port.setMaxLineLength(maxLine);
    port.setFirewallType(mode & 3);
    if (mode & 3) {
        port.setFirewallHost(QStringLiteral("127.0.0.1"));
        check(port.setFirewallPort(listener().port));
        check(port.setRemotePort(6667));
        if (mode & 0x10) {
            port.setFirewallUser(QStringLiteral("proxyuser"));
            port.setFirewallPassword(QStringLiteral("proxypass"));
        }
    } else {
        check(port.setRemotePort(listener().port));
    }
    qsizetype offered = 0;
    bool up = false;
    bool over = false;
    QObject::connect(&port, &kit::IPPortS::DataIn, [&](const QByteArray& text, bool) {
        check(text.size() <= maxLine + eol.size());
        check(port.DataInTextB() == text);
        offered += text.size();
    });
    QObject::connect(&port, &kit::IPPortS::ConnectionStatus, [&](const QString&, int, const QString&) { up = true; });
    QObject::connect(&port, qOverload<int, const QString&>(&kit::IPPortS::Connected),
                     [&](int code, const QString&) { over = over || code != 0; });
    QObject::connect(&port, &kit::IPPortS::Disconnected, [&](int, const QString&) { over = true; });
    check(port.setConnected(true));

    QDeadlineTimer deadline(2000);
    const int peer = acceptPeer(deadline);
    check(peer >= 0);
    // The kit's socket reads only once it has seen the connection complete.
    while (!up && !over && !deadline.hasExpired())
        waitForEvents();
    // The kit's socket has read what was sent (a piece arrives whole on loopback).
    bool read = false;
    if (QAbstractSocket* sock = port.findChild<QAbstractSocket*>())
        QObject::connect(sock, &QIODevice::readyRead, &port, [&] { read = true; });
    // Every read is a piece of 1 to 16 bytes, or the rest at once; the next piece goes once the kit has
    // read the last one.
    qsizetype at = 0;
    for (int i = 0; at < inputSize && !over && !deadline.hasExpired(); ++i) {
        const qsizetype piece = qMin(inputSize - at, (sizes & 0x80) ? inputSize : 1 + ((sizes >> (i % 4)) & 15));
        read = false;
        const ssize_t sent = ::send(peer, input + at, size_t(piece), MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += sent;
        while (!read && !over && !deadline.hasExpired())
            waitForEvents();
    }
    ::shutdown(peer, SHUT_WR);
    while (!over && !deadline.hasExpired())
        waitForEvents();
    ::close(peer);
    check(offered <= at);
    return 0;
}
