// What a proxy and a server send through the socket kit, over a real loopback connection: the first
// input byte picks the proxy kind, the line end and a small line limit, the next bytes the sizes of
// the reads the bytes arrive in. Whatever comes, every offered line stays within the limit (marker
// included), and no more bytes are offered than were sent.
#include "kit/ipports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

QTcpServer* listener() {
    static QTcpServer* server = [] {
        auto* s = new QTcpServer;
        check(s->listen(QHostAddress::LocalHost, 0));
        return s;
    }();
    return server;
}

void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    listener();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const QByteArray markers[] = {"\n", "\r\n", "", "\r\n\r\n"};
    const uint8_t mode = data[0];
    const QByteArray eol = markers[(mode >> 2) & 3];
    const int maxLine = 1 + data[1] % 64;
    const uint8_t sizes = data[2];
    const QByteArray input(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    QTcpServer* server = listener();
    kit::IPPortS port;
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setEOL(eol);
    port.setMaxLineLength(maxLine);
    port.setFirewallType(mode & 3);
    if (mode & 3) {
        port.setFirewallHost(QStringLiteral("127.0.0.1"));
        check(port.setFirewallPort(server->serverPort()));
        check(port.setRemotePort(6667));
        if (mode & 0x10) {
            port.setFirewallUser(QStringLiteral("proxyuser"));
            port.setFirewallPassword(QStringLiteral("proxypass"));
        }
    } else {
        check(port.setRemotePort(server->serverPort()));
    }
    qsizetype offered = 0;
    bool over = false;
    QObject::connect(&port, &kit::IPPortS::DataIn, [&](const QByteArray& text, bool) {
        check(text.size() <= maxLine + eol.size());
        check(port.DataInTextB() == text);
        offered += text.size();
    });
    QObject::connect(&port, qOverload<int, const QString&>(&kit::IPPortS::Connected),
                     [&](int code, const QString&) { over = over || code != 0; });
    QObject::connect(&port, &kit::IPPortS::Disconnected, [&](int, const QString&) { over = true; });
    check(port.setConnected(true));

    QDeadlineTimer deadline(2000);
    while (!server->hasPendingConnections() && !deadline.hasExpired())
        server->waitForNewConnection(5);
    QTcpSocket* peer = server->nextPendingConnection();
    check(peer != nullptr);
    // Every read is a piece of 1 to 16 bytes, or the rest at once.
    qsizetype at = 0;
    for (int i = 0; at < input.size() && !over && !deadline.hasExpired(); ++i) {
        const int piece = (sizes & 0x80) ? int(input.size()) : 1 + ((sizes >> (i % 4)) & 15);
        peer->write(input.mid(at, piece));
        peer->flush();
        at += piece;
        pump();
        pump();
    }
    peer->disconnectFromHost();
    while (!over && !deadline.hasExpired())
        pump();
    delete peer;
    check(offered <= input.size());
    return 0;
}
