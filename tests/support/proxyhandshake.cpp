/*
 * Writes SOCKS4, SOCKS5 and HTTP CONNECT requests by hand to a connected socket and checks the
 * replies. One deadline covers all the waits of a call, however many steps it has. A successful
 * call reads its reply to the exact end, so the next byte the caller reads belongs to the tunnel.
 */
#include "tests/support/proxyhandshake.h"

#include "tests/support/testenv.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace zztest {

namespace {

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Reads exactly n bytes, or fails when the time is up or the proxy closes.
bool readN(QTcpSocket* s, qint64 n, const QDeadlineTimer& deadline, QByteArray* out) {
    // A disconnect ends the wait too, but bytes that came before it still count. When there are
    // too few, nothing is read and *out stays as it was.
    waitFor([&] { return s->bytesAvailable() >= n || s->state() != QAbstractSocket::ConnectedState; },
            int(qMax<qint64>(0, deadline.remainingTime())));
    if (s->bytesAvailable() < n) return false;
    *out = s->read(n);
    return true;
}

// High byte first, as network order asks: 8080 (0x1f90) gives 1f 90.
QByteArray portBytes(quint16 port) {
    QByteArray b;
    b.append(char(port >> 8));
    b.append(char(port & 0xff));
    return b;
}

// The length is given because the zero bytes would otherwise end the string early.
const QByteArray kLoopback("\x7f\x00\x00\x01", 4);

} // namespace

bool socks4Connect(QTcpSocket* s, quint16 port, const QByteArray& userId, int timeoutMs, QString* error) {
    QDeadlineTimer deadline(timeoutMs);
    // The final zero byte ends the user id and is needed even when that is empty.
    s->write(QByteArray("\x04\x01", 2) + portBytes(port) + kLoopback + userId + QByteArray(1, '\0'));
    QByteArray r;
    if (!readN(s, 8, deadline, &r)) return fail(error, QStringLiteral("SOCKS4: no reply from the proxy"));
    // The second byte holds the result; 0x5a means granted.
    if (r[1] != char(0x5a)) return fail(error, QStringLiteral("SOCKS4: request refused (code %1)").arg(quint8(r[1])));
    return true;
}

bool socks5Connect(QTcpSocket* s, quint16 port, const QByteArray& user, const QByteArray& password, int timeoutMs,
                   QString* error) {
    QDeadlineTimer deadline(timeoutMs);
    // Just one method is offered, so any other answer is a refusal.
    const char method = user.isEmpty() ? 0x00 : 0x02;
    s->write(QByteArray("\x05\x01", 2) + QByteArray(1, method));
    QByteArray r;
    if (!readN(s, 2, deadline, &r)) return fail(error, QStringLiteral("SOCKS5: no method reply"));
    if (r[0] != 0x05 || r[1] != method)
        return fail(error, QStringLiteral("SOCKS5: method refused (reply %1)").arg(quint8(r[1])));
    if (method == 0x02) {
        // Each length is a single byte, so user and password may have at most 255 bytes each.
        s->write(QByteArray(1, 0x01) + char(user.size()) + user + char(password.size()) + password);
        if (!readN(s, 2, deadline, &r)) return fail(error, QStringLiteral("SOCKS5: no authentication reply"));
        if (r[1] != 0x00)
            return fail(error, QStringLiteral("SOCKS5: authentication refused (status %1)").arg(quint8(r[1])));
    }
    s->write(QByteArray("\x05\x01\x00\x01", 4) + kLoopback + portBytes(port));
    if (!readN(s, 4, deadline, &r)) return fail(error, QStringLiteral("SOCKS5: no connect reply"));
    if (r[1] != 0x00) return fail(error, QStringLiteral("SOCKS5: connect refused (reply %1)").arg(quint8(r[1])));
    // The bound address and its 2 port bytes are not used but must be read, or they would look
    // like tunnel data.
    qint64 rest = 0;
    QByteArray len;
    switch (r[3]) {
    case 0x01:
        rest = 4 + 2;
        break;
    case 0x04:
        rest = 16 + 2;
        break;
    case 0x03:
        if (!readN(s, 1, deadline, &len)) return fail(error, QStringLiteral("SOCKS5: short connect reply"));
        // A name carries its own length: 9 gives 11 bytes to read. Unsigned, since lengths above
        // 127 could turn negative as char.
        rest = quint8(len[0]) + 2;
        break;
    default:
        return fail(error, QStringLiteral("SOCKS5: bad address type %1").arg(quint8(r[3])));
    }
    if (!readN(s, rest, deadline, &r)) return fail(error, QStringLiteral("SOCKS5: short connect reply"));
    return true;
}

bool httpConnect(QTcpSocket* s, quint16 port, const QByteArray& user, const QByteArray& password, int timeoutMs,
                 QString* error, int* status) {
    QDeadlineTimer deadline(timeoutMs);
    const QByteArray target = "127.0.0.1:" + QByteArray::number(port);
    QByteArray req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!user.isEmpty()) req += "Proxy-Authorization: Basic " + (user + ":" + password).toBase64() + "\r\n";
    s->write(req + "\r\n");
    qsizetype end = -1;
    waitFor(
        [&] {
            // Peeking leaves the bytes in the socket, so each try searches the reply from its
            // start and whatever follows the blank line stays unread.
            end = s->peek(s->bytesAvailable()).indexOf("\r\n\r\n");
            return end >= 0 || s->state() != QAbstractSocket::ConnectedState;
        },
        int(qMax<qint64>(0, deadline.remainingTime())));
    if (end < 0) return fail(error, QStringLiteral("HTTP CONNECT: no complete reply"));
    const QByteArray head = s->read(end + 4);
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 200 OK" gives 200; a missing or unreadable code gives 0.
    const int code = first.value(1).toInt();
    // Set before the check, so the caller also learns the code of a refusal.
    if (status) *status = code;
    if (!first.value(0).startsWith("HTTP/") || code != 200)
        return fail(error,
                    QStringLiteral("HTTP CONNECT: %1").arg(QString::fromLatin1(head.left(head.indexOf("\r\n")))));
    return true;
}

} // namespace zztest
