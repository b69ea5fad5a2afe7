/*
 * Drives one connection through a chain of phases: setConnected checks the settings, startTcp
 * dials the target or the proxy, proxyStep works through the proxy's answers, afterTunnel starts
 * TLS when wanted, and established opens the data path. From there onReadyRead moves bytes into
 * in_ and splitLines cuts them into DataIn events. Failures before the connection stands end in
 * attemptFailed, later ones in dropped, and both go through teardown. Signal handlers may close or
 * reconnect in the middle of a call, so generation_, raised by setConnected and teardown, tells
 * code resuming after an emit whether its connection is still current.
 */
#include "kit/ipports.h"

#include "kit/certmgr.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kit {

namespace {

// The text goes in last, so a percent sequence inside it is left as it stands. Code 10061 with
// "Connection refused" gives "[10061] Connection refused".
QString describe(int code, const QString& text) {
    return QStringLiteral("[%1] %2").arg(code).arg(text);
}

// Accepts 1 to 65535. Port 0 fails here although setRemotePort stores it, so an unset port is
// refused when connecting starts.
bool validPort(int port) {
    return port > 0 && port < 65536;
}

bool unspecifiedAddress(const QString& host) {
    QHostAddress a;
    return a.setAddress(host) && (a == QHostAddress(QHostAddress::AnyIPv4) || a == QHostAddress(QHostAddress::AnyIPv6));
}

// An IPv6 literal needs brackets to keep its colons apart from the port's: "::1" with 443 becomes
// "[::1]:443", while "example.com" with 80 becomes "example.com:80".
QByteArray hostPortForHttp(const QString& host, int port) {
    QHostAddress a;
    QString h = host;
    if (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv6Protocol)
        h = QLatin1Char('[') + host + QLatin1Char(']');
    return h.toUtf8() + ':' + QByteArray::number(port);
}

// Bounds a single line of the HTTP answer, not the whole header block: proxyStep gives up once
// more than 16384 bytes wait without a line end.
constexpr qsizetype MaxProxyHeaderBytes = 16 * 1024;

} // namespace

IPPortS::IPPortS(QObject* parent) : QObject(parent) {}

IPPortS::~IPPortS() {
    // The socket is a child of this object, so a close still under way after teardown ends when
    // QObject deletes its children.
    teardown();
}

// Returns false so that a caller can record the error and leave in one statement.
bool IPPortS::fail(int code, const QString& text) {
    lastErrorCode_ = code;
    lastErrorText_ = describe(code, text);
    return false;
}

bool IPPortS::Connected() const {
    return phase_ == Phase::Open;
}

// False means the write was refused on the spot, with the phase still Idle. Trouble on the network
// comes later, through the Connected signal with a nonzero code.
bool IPPortS::setConnected(bool value) {
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    if (!value) {
        teardown();
        return true;
    }
    // Writing true during an attempt or on an open connection changes nothing and counts as
    // success.
    if (phase_ != Phase::Idle) return true;
    const QString host = remoteHost_.trimmed();
    if (host.isEmpty()) return fail(ErrAddressNotAvailable, QStringLiteral("No remote host to connect to"));
    if (unspecifiedAddress(host))
        return fail(ErrAddressNotAvailable,
                    QStringLiteral("Cannot connect to %1: the address is not available").arg(host));
    if (!validPort(remotePort_))
        return fail(ErrInvalidValue, QStringLiteral("Invalid remote port %1").arg(remotePort_));
    // Automatic and Implicit both start TLS as soon as the path to the host stands; the other two
    // modes run plain.
    tls_ = sslStartMode_ == SslAutomatic || sslStartMode_ == SslImplicit;
    if (tls_ && !QSslSocket::supportsSsl())
        return fail(ErrTlsHandshake, QStringLiteral("TLS is not available on this system"));
    if (firewallType_ != FirewallNone && firewallHost_.trimmed().isEmpty())
        return fail(ErrProxyRefused, QStringLiteral("No proxy host given"));

    // A new number for this attempt: callbacks that captured an earlier one compare unequal and do
    // nothing.
    ++generation_;
    sslErrorsSeen_ = false;
    in_.clear();
    inPos_ = 0;
    discarding_ = false;
    if (firewallType_ == FirewallSocks4 && QHostAddress(host).protocol() != QAbstractSocket::IPv4Protocol) {
        // SOCKS4 carries only an IPv4 address: the name is looked up here first.
        phase_ = Phase::Resolving;
        // The id is kept so that teardown can abort the lookup and onResolved can recognise its
        // own answer.
        lookupId_ = QHostInfo::lookupHost(host, this, &IPPortS::onResolved);
        return true;
    }
    // With a proxy the socket dials the proxy, and the real target stays in remoteHost_ and
    // remotePort_ for the handshake to name.
    startTcp(firewallType_ == FirewallNone ? host : firewallHost_.trimmed(),
             firewallType_ == FirewallNone ? remotePort_ : firewallPort_);
    return true;
}

// Takes the first IPv4 address of the answer and then dials the proxy, not the address found;
// onTcpConnected puts that address into the SOCKS4 request. An answer without IPv4 entries counts
// as host not found.
void IPPortS::onResolved(const QHostInfo& info) {
    if (info.lookupId() != lookupId_ || phase_ != Phase::Resolving) return;
    // Cleared first because the lookup is over; otherwise a later teardown would try to abort it.
    lookupId_ = -1;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            resolvedV4_ = a.toIPv4Address();
            startTcp(firewallHost_.trimmed(), firewallPort_);
            return;
        }
    }
    attemptFailed(ErrHostNotFound, QStringLiteral("Host not found"));
}

void IPPortS::startTcp(const QString& host, int port) {
    // Proxy port 0 means the usual one for the type: 80 for an HTTP tunnel, 1080 for SOCKS.
    if (port == 0 && firewallType_ != FirewallNone) port = firewallType_ == FirewallTunnel ? 80 : 1080;
    QSslSocket* tls = tls_ ? new QSslSocket(this) : nullptr;
    QTcpSocket* s = tls ? tls : new QTcpSocket(this);
    sock_ = s;
    // The proxy handshake is done by this class, so Qt must not route the socket through an
    // application-wide proxy as well.
    s->setProxy(QNetworkProxy::NoProxy);
    // The cap is what makes pausing hold the peer back: once 64 KiB wait unread, Qt stops taking
    // more from the system. Without it the socket's buffer would grow while receiving is paused.
    s->setReadBufferSize(ReadChunkSize);
    const quint64 gen = generation_;
    // Wraps a slot so that it runs just for the attempt that made the connection. The wrapper
    // drops the signal's arguments, which is why onSocketError and onSslErrors ask the socket for
    // the details.
    auto guard = [this, gen](auto fn) {
        return [this, gen, fn]() {
            if (gen == generation_) (this->*fn)();
        };
    };
    connect(s, &QAbstractSocket::connected, this, guard(&IPPortS::onTcpConnected));
    connect(s, &QIODevice::readyRead, this, guard(&IPPortS::onReadyRead));
    connect(s, &QAbstractSocket::errorOccurred, this, guard(&IPPortS::onSocketError));
    connect(s, &QAbstractSocket::disconnected, this, guard(&IPPortS::onSocketDisconnected));
    if (tls) {
        connect(tls, &QSslSocket::encrypted, this, guard(&IPPortS::onEncrypted));
        connect(tls, &QSslSocket::sslErrors, this, guard(&IPPortS::onSslErrors));
    }
    // Set before connectToHost, since the slots ignore or misjudge events that arrive under
    // another phase.
    phase_ = Phase::Connecting;
    if (localPort_ > 0) s->bind(QHostAddress::AnyIPv4, quint16(localPort_));
    s->connectToHost(host, quint16(port));
}

void IPPortS::onTcpConnected() {
    if (phase_ != Phase::Connecting) return;
    emit ConnectionStatus(QStringLiteral("Remote host connected"), 0, QString());
    // A direct connection has no handshake to make. For the proxy types the first message goes out
    // here and proxyStep_ names the answer awaited; onReadyRead carries on from there.
    if (firewallType_ == FirewallNone) {
        afterTunnel();
        return;
    }
    phase_ = Phase::ProxyHandshake;
    const QString host = remoteHost_.trimmed();
    if (firewallType_ == FirewallTunnel) {
        // For host example.com and port 443 the request starts "CONNECT example.com:443 HTTP/1.1"
        // and repeats the same target in Host.
        const QByteArray target = hostPortForHttp(host, remotePort_);
        QByteArray req = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        // Credentials go along with the first request instead of waiting for a 407. A password
        // without a user name is not sent.
        if (!firewallUser_.isEmpty())
            req += "Proxy-Authorization: Basic " +
                   (firewallUser_ + QLatin1Char(':') + firewallPassword_).toUtf8().toBase64() + "\r\n";
        req += "\r\n";
        proxyStep_ = ProxyStep::HttpStatus;
        sock_->write(req);
    } else if (firewallType_ == FirewallSocks4) {
        // resolvedV4_ holds the lookup's answer for a name. A literal address had no lookup, so
        // its value replaces whatever an earlier attempt left there.
        quint32 ip = resolvedV4_;
        QHostAddress a;
        if (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol) ip = a.toIPv4Address();
        QByteArray req;
        req += char(4);
        req += char(1);
        req += char((remotePort_ >> 8) & 0xff);
        req += char(remotePort_ & 0xff);
        for (int shift = 24; shift >= 0; shift -= 8)
            req += char((ip >> shift) & 0xff);
        req += firewallUser_.toUtf8();
        req += char(0);
        proxyStep_ = ProxyStep::Socks4Reply;
        sock_->write(req);
    } else {
        // SOCKS5 greeting: version, number of methods, then the methods. Without a user name it is
        // 5, 1, 0 (no authentication); with one it is 5, 2, 0, 2, which offers user name and
        // password as well.
        QByteArray req;
        req += char(5);
        if (firewallUser_.isEmpty()) {
            req += char(1);
            req += char(0);
        } else {
            req += char(2);
            req += char(0);
            req += char(2);
        }
        proxyStep_ = ProxyStep::Socks5Method;
        sock_->write(req);
    }
}

// Sent once the proxy has settled authentication, either straight after the method choice or after
// the password was accepted. Unlike SOCKS4, a host name travels as it is and the proxy resolves
// it.
void IPPortS::socks5SendRequest() {
    const QString host = remoteHost_.trimmed();
    QByteArray req;
    req += char(5);
    req += char(1);
    req += char(0);
    QHostAddress a;
    if (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol) {
        req += char(1);
        const quint32 ip = a.toIPv4Address();
        for (int shift = 24; shift >= 0; shift -= 8)
            req += char((ip >> shift) & 0xff);
    } else if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        req += char(4);
        const Q_IPV6ADDR ip = a.toIPv6Address();
        req.append(reinterpret_cast<const char*>(ip.c), 16);
    } else {
        // The name is preceded by a single length byte, so at most 255 bytes of it can be sent.
        const QByteArray name = host.toUtf8();
        req += char(3);
        req += char(qMin<qsizetype>(name.size(), 255));
        req += name.left(255);
    }
    req += char((remotePort_ >> 8) & 0xff);
    req += char(remotePort_ & 0xff);
    proxyStep_ = ProxyStep::Socks5Reply;
    sock_->write(req);
}

// One step of the proxy handshake from the bytes available; true when it consumed something and may go on.
bool IPPortS::proxyStep() {
    // The steps return false after attemptFailed or afterTunnel: teardown may have given up the
    // socket, or the phase has moved on, so the loop in onReadyRead must stop there.
    QTcpSocket* s = sock_;
    switch (proxyStep_) {
    case ProxyStep::HttpStatus:
    case ProxyStep::HttpHeaders: {
        if (!s->canReadLine()) {
            if (s->bytesAvailable() > MaxProxyHeaderBytes)
                attemptFailed(ErrProxyProtocol, QStringLiteral("The proxy sent an invalid answer"));
            // The partial line stays in the socket, and the next readyRead tries again.
            return false;
        }
        const QByteArray line = s->readLine(MaxProxyHeaderBytes).trimmed();
        if (proxyStep_ == ProxyStep::HttpStatus) {
            // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200" and "OK". A second word that is no
            // number converts to 0 and is refused below as outside 200 to 299.
            const QList<QByteArray> words = line.split(' ');
            if (words.size() < 2 || !words[0].startsWith("HTTP/")) {
                attemptFailed(ErrProxyProtocol, QStringLiteral("The proxy sent an invalid answer"));
                return false;
            }
            const int code = words[1].toInt();
            if (code == 407) {
                attemptFailed(ErrProxyAuth, QStringLiteral("The proxy refused the user name or password"));
                return false;
            }
            if (code < 200 || code > 299) {
                attemptFailed(ErrProxyRejected,
                              QStringLiteral("The proxy refused the connection (%1)").arg(QString::fromLatin1(line)));
                return false;
            }
            proxyStep_ = ProxyStep::HttpHeaders;
            return true;
        }
        // The blank line ends the proxy's headers. Whatever follows belongs to the tunnelled
        // connection and is left unread in the socket.
        if (line.isEmpty()) {
            proxyStep_ = ProxyStep::None;
            afterTunnel();
            return false;
        }
        return true;
    }
    case ProxyStep::Socks4Reply: {
        // The SOCKS4 answer has a fixed 8 bytes. The second is the result, 90 meaning granted; the
        // port and address after it are not used.
        if (s->bytesAvailable() < 8) return false;
        const QByteArray r = s->read(8);
        const int code = quint8(r[1]);
        if (code != 90) {
            attemptFailed(ErrProxyRejected, QStringLiteral("SOCKS4 request rejected (%1)").arg(code));
            return false;
        }
        proxyStep_ = ProxyStep::None;
        afterTunnel();
        return false;
    }
    case ProxyStep::Socks5Method: {
        if (s->bytesAvailable() < 2) return false;
        const QByteArray r = s->read(2);
        const int method = quint8(r[1]);
        if (r[0] != 5) {
            attemptFailed(ErrProxyProtocol, QStringLiteral("The proxy does not speak SOCKS5"));
            return false;
        }
        // The proxy wants no authentication, so the request goes out at once. Returning true lets
        // the loop look for an answer already there.
        if (method == 0) {
            socks5SendRequest();
            return true;
        }
        // Method 2 counts just when it was offered, that is, with a user name set. Other choices,
        // among them 255 for "none acceptable", end the attempt.
        if (method == 2 && !firewallUser_.isEmpty()) {
            const QByteArray user = firewallUser_.toUtf8().left(255);
            const QByteArray pass = firewallPassword_.toUtf8().left(255);
            // This exchange has its own version number, 1, and puts one length byte before each
            // text, hence the cut to 255 bytes above. User "bob" with password "pw" gives 1, 3,
            // "bob", 2, "pw".
            QByteArray req;
            req += char(1);
            req += char(user.size());
            req += user;
            req += char(pass.size());
            req += pass;
            proxyStep_ = ProxyStep::Socks5Auth;
            s->write(req);
            return true;
        }
        attemptFailed(ErrProxyAuth, QStringLiteral("The proxy accepts no offered authentication method"));
        return false;
    }
    case ProxyStep::Socks5Auth: {
        if (s->bytesAvailable() < 2) return false;
        const QByteArray r = s->read(2);
        // The second byte is the status, and zero means accepted.
        if (r[1] != 0) {
            attemptFailed(ErrProxyAuth, QStringLiteral("The proxy refused the user name or password"));
            return false;
        }
        socks5SendRequest();
        return true;
    }
    case ProxyStep::Socks5Reply: {
        if (s->bytesAvailable() < 5) return false;
        // The reply's length depends on the address type in its fourth byte, so the head is only
        // peeked at and nothing is consumed until the whole reply is here.
        const QByteArray head = s->peek(5);
        qsizetype need = 0;
        switch (quint8(head[3])) {
        case 1:
            need = 4 + 4 + 2;
            break;
        case 3:
            // A name carries its own length byte: for 11 characters the reply takes 4 + 1 + 11 + 2
            // = 18 bytes. The final 2 are the port.
            need = 4 + 1 + quint8(head[4]) + 2;
            break;
        case 4:
            need = 4 + 16 + 2;
            break;
        default:
            attemptFailed(ErrProxyProtocol, QStringLiteral("The proxy sent an invalid answer"));
            return false;
        }
        if (s->bytesAvailable() < need) return false;
        // Reads exactly the reply, so that bytes of the tunnelled connection right behind it stay
        // in the socket.
        s->read(need);
        const int rep = quint8(head[1]);
        if (rep != 0) {
            // Replies with a matching error of this kit get that code, so a refusal by the target
            // reads the same as on a direct connection. Other replies keep their number in the
            // text.
            switch (rep) {
            case 3:
                attemptFailed(ErrNetworkUnreachable, QStringLiteral("Network unreachable"));
                break;
            case 4:
                attemptFailed(ErrHostUnreachable, QStringLiteral("Host unreachable"));
                break;
            case 5:
                attemptFailed(ErrConnectionRefused, QStringLiteral("Connection refused"));
                break;
            default:
                attemptFailed(ErrProxyRejected, QStringLiteral("SOCKS5 request rejected (%1)").arg(rep));
            }
            return false;
        }
        proxyStep_ = ProxyStep::None;
        afterTunnel();
        return false;
    }
    case ProxyStep::None:
        break;
    }
    return false;
}

// Reached by direct and proxied connections alike, once bytes written to the socket go to the
// target host.
void IPPortS::afterTunnel() {
    if (!tls_) {
        established();
        return;
    }
    // Set before the handshake starts, because onEncrypted and onSslErrors ignore their signals in
    // other phases.
    phase_ = Phase::TlsHandshake;
    QSslSocket* s = tlsSocket();
    if (!s) return attemptFailed(ErrTlsHandshake, QStringLiteral("TLS is not available on this system"));
    tls::Prepare(s, tlsSettings_);
    // The certificate must match the target host. Behind a proxy the socket was connected under
    // the proxy's name, which would otherwise be the one compared.
    s->setPeerVerifyName(remoteHost_.trimmed());
    s->startClientEncryption();
}

// Null when there is no socket or when it is a plain QTcpSocket.
QSslSocket* IPPortS::tlsSocket() const {
    return qobject_cast<QSslSocket*>(sock_.data());
}

void IPPortS::onEncrypted() {
    QSslSocket* s = tlsSocket();
    if (phase_ != Phase::TlsHandshake || !s) return;
    const quint64 gen = generation_;
    // SSLStatus comes before Connected. Its handler may close the connection, so both generation
    // and phase are tested again before going on.
    emit SSLStatus(QStringLiteral("Handshake complete. ") + tls::StatusText(s));
    if (gen == generation_ && phase_ == Phase::TlsHandshake) established();
}

void IPPortS::onSslErrors() {
    QSslSocket* s = tlsSocket();
    if (phase_ != Phase::TlsHandshake || !s) return;
    const quint64 gen = generation_;
    const QSslCertificate cert = s->peerCertificate();
    sslErrors_ = s->sslHandshakeErrors();
    QStringList texts;
    for (const QSslError& e : sslErrors_)
        texts << e.errorString();
    bool accept = false;
    // The answer comes back through the reference, so a handler has to set it before the emit
    // returns; a queued slot would be too late. If it stays false, Qt fails the handshake and the
    // attempt ends through onSocketError.
    emit SSLServerAuthentication(cert.toPem(), CertMgr::SubjectText(cert), CertMgr::IssuerText(cert),
                                 texts.join(QStringLiteral("; ")), accept);
    if (gen == generation_ && sock_ == s && accept) s->ignoreSslErrors();
}

void IPPortS::established() {
    // Open before the signals go out, so that a handler of Connected can already send.
    phase_ = Phase::Open;
    const quint64 gen = generation_;
    emit ConnectionStatus(QStringLiteral("Connection established"), 0, QString());
    if (gen != generation_) return;
    emit Connected(0, QString());
    // Bytes that came with the end of a proxy answer are read now.
    if (gen == generation_ && sock_ && sock_->bytesAvailable() > 0) onReadyRead();
}

void IPPortS::onReadyRead() {
    // A handler that runs an event loop can bring this slot in again while splitLines is walking
    // in_. The nested call leaves the bytes in the socket, and the outer loop finds them on its
    // next turn.
    if (!sock_ || delivering_) return;
    if (phase_ == Phase::ProxyHandshake) {
        const quint64 gen = generation_;
        // Goes on while a step consumed something, since one read may hold several header lines or
        // replies. The other two tests stop it when a step ended the attempt or finished the
        // handshake.
        while (gen == generation_ && phase_ == Phase::ProxyHandshake && proxyStep())
            ;
        return;
    }
    if (phase_ != Phase::Open) return;
    const quint64 gen = generation_;
    // The pause is tested between batches, so a batch already moved into in_ is still split to its
    // end.
    while (gen == generation_ && sock_ && !receivePaused_ && sock_->bytesAvailable() > 0) {
        takeReceived();
        splitLines();
    }
}

void IPPortS::takeReceived() {
    // Drops the part already offered. An unfinished line moves to the front, and new bytes join on
    // behind it.
    if (inPos_ > 0) {
        in_.remove(0, inPos_);
        inPos_ = 0;
    }
    // Exactly what the socket holds, straight into in_: readAll() would allocate a buffer of tens of
    // kilobytes for every few bytes that arrive.
    const qint64 n = sock_->bytesAvailable();
    const qsizetype had = in_.size();
    in_.resize(had + qsizetype(n));
    const qint64 got = sock_->read(in_.data() + had, n);
    // Trims in_ to what was really read; a failed read returns a negative number, counts as 0 and
    // leaves the earlier bytes alone.
    in_.resize(had + qsizetype(qMax<qint64>(got, 0)));
}

void IPPortS::setReceivePaused(bool paused) {
    if (receivePaused_ == paused) return;
    receivePaused_ = paused;
    if (paused || phase_ != Phase::Open || !sock_) return;
    // What the socket holds raises no new readyRead: read it from the event loop, outside the caller.
    const quint64 gen = generation_;
    QTimer::singleShot(0, this, [this, gen] {
        if (gen == generation_ && !receivePaused_) onReadyRead();
    });
}

void IPPortS::deliver(const char* data, qsizetype size, bool eol) {
    // Copies the block before the signal: a handler may close the connection, which clears the
    // buffer that data points into. The copy also serves DataInTextB.
    dataIn_ = QByteArray(data, size);
    emit DataIn(dataIn_, eol);
}

void IPPortS::splitLines() {
    const quint64 gen = generation_;
    // Keeps onReadyRead from adding to in_ during the loop, so the size taken below holds as long
    // as the generation is unchanged.
    delivering_ = true;
    const qsizetype end = in_.size();
    const qsizetype eolSize = eol_.size();
    const qsizetype max = maxLineLength_;
    while (inPos_ < end && gen == generation_) {
        const char* base = in_.constData();
        if (eolSize == 0) {
            // No marker: blocks as they come, cut to the line limit.
            const qsizetype n = qMin(end - inPos_, max);
            const qsizetype at = inPos_;
            // The position moves on before deliver. A handler that closes resets inPos_ to 0, and
            // changing it afterwards would spoil the state of a new connection.
            inPos_ += n;
            deliver(base + at, n, false);
            continue;
        }
        qsizetype idx = -1;
        if (eolSize == 1) {
            const void* p = std::memchr(base + inPos_, eol_[0], size_t(end - inPos_));
            if (p) idx = static_cast<const char*>(p) - base;
        } else {
            idx = in_.indexOf(eol_, inPos_);
        }
        if (idx >= 0) {
            // With marker CR LF and "PING\r\nPO" waiting, idx is 4 and inPos_ becomes 6: the 6
            // bytes "PING\r\n" are offered and "PO" waits. The limit counts the line without its
            // marker. While discarding_ is set, the marker just ends the dropped rest.
            const qsizetype at = inPos_;
            inPos_ = idx + eolSize;
            // The marker stays on the line; a line over the limit is cut there and loses it.
            if (discarding_)
                discarding_ = false;
            else if (idx - at <= max)
                deliver(base + at, idx - at + eolSize, true);
            else
                deliver(base + at, max, true);
            continue;
        }
        // No marker yet: keep the start of the line, unless it is already over the limit.
        const qsizetype keepTail = eolSize - 1; // a marker may be split across reads
        if (discarding_) {
            // Skips the over-long rest but holds back the last bytes that could begin a marker:
            // with CR LF one byte stays, as it may be the CR.
            inPos_ = qMax(inPos_, end - keepTail);
        } else if (end - inPos_ >= max + keepTail) {
            // With limit 4 and a two-byte marker the cut comes at 5 waiting bytes: "ABCDE" offers
            // "ABCD" and keeps "E". Four bytes are not enough, since the last could be the first
            // half of the marker of a shorter line.
            const qsizetype at = inPos_;
            inPos_ = qMax(at + max, end - keepTail);
            discarding_ = true;
            deliver(base + at, max, true);
        }
        break;
    }
    // After a close inside a handler these fields were reset by teardown and may already serve
    // another connection, so they are left alone.
    if (gen == generation_) {
        delivering_ = false;
        if (inPos_ >= in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
    }
}

// Reads the socket's error text and the phase, so it has to run before teardown clears both.
int IPPortS::mapSocketError(int qtError, QString* text) const {
    const QString qtText = sock_ ? sock_->errorString() : QString();
    // In the Connecting phase the peer dialled is the proxy when one is set, so a refusal there is
    // the proxy's and not the target's.
    const bool viaProxy = firewallType_ != FirewallNone && phase_ == Phase::Connecting;
    switch (QAbstractSocket::SocketError(qtError)) {
    case QAbstractSocket::ConnectionRefusedError:
        *text = viaProxy ? QStringLiteral("Connection to the proxy refused") : QStringLiteral("Connection refused");
        return viaProxy ? ErrProxyRefused : ErrConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError:
        if (phase_ == Phase::ProxyHandshake) {
            *text = QStringLiteral("The proxy closed the connection");
            return ErrProxyProtocol;
        }
        *text = QStringLiteral("Connection closed by the remote host");
        return ErrConnectionReset;
    case QAbstractSocket::HostNotFoundError:
        *text = viaProxy ? QStringLiteral("Proxy host not found") : QStringLiteral("Host not found");
        return ErrHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        *text = QStringLiteral("Connection timed out");
        return ErrTimedOut;
    case QAbstractSocket::NetworkError:
        *text = qtText.isEmpty() ? QStringLiteral("Host unreachable") : qtText;
        return ErrHostUnreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        *text = QStringLiteral("TLS handshake failed: ") + qtText;
        return ErrTlsHandshake;
    default:
        *text = qtText.isEmpty() ? QStringLiteral("Socket error") : qtText;
        return ErrSocket;
    }
}

void IPPortS::onSocketError() {
    if (!sock_) return;
    const auto err = sock_->error();
    // An open connection ends with Disconnected, an unfinished attempt with Connected and a
    // nonzero code. A plain close by the peer is reported as code 0.
    if (phase_ == Phase::Open) {
        if (err == QAbstractSocket::RemoteHostClosedError)
            dropped(0, QStringLiteral("Connection closed by the remote host"));
        else {
            QString text;
            const int code = mapSocketError(err, &text);
            dropped(code, text);
        }
        return;
    }
    if (phase_ == Phase::Idle || phase_ == Phase::Resolving) return;
    QString text;
    const int code = mapSocketError(err, &text);
    attemptFailed(code, text);
}

// Covers closes that raised no error first. When onSocketError has already dealt with the close,
// teardown has cut the socket's signals and this slot stays silent.
void IPPortS::onSocketDisconnected() {
    if (phase_ == Phase::Open)
        dropped(0, QStringLiteral("Connection closed by the remote host"));
    else if (phase_ != Phase::Idle)
        attemptFailed(ErrConnectionReset, QStringLiteral("Connection closed by the remote host"));
}

// Tears down first, so a handler of Connected finds the phase Idle and may start another attempt
// right away. By the return the members may belong to that attempt, so callers leave without
// touching them.
void IPPortS::attemptFailed(int code, const QString& text) {
    teardown();
    emit Connected(code, describe(code, text));
}

void IPPortS::dropped(int code, const QString& text) {
    // What the peer sent before closing is still offered, a last unterminated line included.
    if (sock_ && sock_->bytesAvailable() > 0 && !delivering_) {
        takeReceived();
        splitLines();
    }
    const quint64 gen = generation_;
    if (gen == generation_ && !delivering_ && inPos_ < in_.size() && !discarding_) {
        // Copied out because in_ is cleared before the signal. The false flag tells the handler
        // that no marker ended this block, and the limit applies here too.
        const QByteArray rest = in_.mid(inPos_, maxLineLength_);
        in_.clear();
        inPos_ = 0;
        deliver(rest.constData(), rest.size(), false);
    }
    if (gen != generation_) return;
    teardown();
    emit Disconnected(code, code ? describe(code, text) : text);
}

// Brings the object back to Idle from whatever phase it is in, and can be repeated without harm to
// the state. The settings and the receive pause stay as they were.
void IPPortS::teardown() {
    ++generation_;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (QTcpSocket* s = sock_) {
        // Forgotten and disconnected before it is closed, so the close raises no slot of this
        // object and a requested close emits no Disconnected.
        sock_ = nullptr;
        disconnect(s, nullptr, this, nullptr);
        if (phase_ == Phase::Open && s->state() == QAbstractSocket::ConnectedState) {
            // A close asked for by the host still lets the last lines (a QUIT) out.
            s->disconnectFromHost();
            // With nothing left to write the close may finish at once. No disconnected signal
            // would follow, so the deletion is scheduled here.
            if (s->state() == QAbstractSocket::UnconnectedState) {
                s->deleteLater();
            } else {
                connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QAbstractSocket::errorOccurred, s, &QObject::deleteLater);
                // Gives the remaining bytes 5 seconds to leave, then cuts the connection. With the
                // socket as context the timer's call is dropped if the socket is deleted earlier.
                QTimer::singleShot(5000, s, [s] {
                    s->abort();
                    s->deleteLater();
                });
            }
        } else {
            s->abort();
            // Deleted later and not at once, because teardown can run inside a signal of this very
            // socket.
            s->deleteLater();
        }
    }
    phase_ = Phase::Idle;
    proxyStep_ = ProxyStep::None;
    in_.clear();
    inPos_ = 0;
    discarding_ = false;
    delivering_ = false;
}

// Spaces, line breaks and slashes are refused because the name is written into the proxy's CONNECT
// request. An empty name passes here and is turned down by setConnected; after a refusal the old
// name stays.
bool IPPortS::setRemoteHost(const QString& host) {
    for (QChar c : host) {
        if (c.isSpace() || c.unicode() < 32 || c == QLatin1Char('/'))
            return fail(ErrHostNotFound, QStringLiteral("Invalid host name"));
    }
    remoteHost_ = host;
    return true;
}

bool IPPortS::setRemotePort(int port) {
    if (port < 0 || port > 65535) return fail(ErrInvalidValue, QStringLiteral("Invalid port %1").arg(port));
    remotePort_ = port;
    return true;
}

QString IPPortS::LocalHost() const {
    if (!sock_ || sock_->state() != QAbstractSocket::ConnectedState) return QString();
    QHostAddress a = sock_->localAddress();
    bool ok = false;
    const QHostAddress v4(a.toIPv4Address(&ok));
    return ok ? v4.toString() : a.toString();
}

int IPPortS::LocalPort() const {
    if (!sock_) return localPort_;
    if (sock_->state() == QAbstractSocket::ConnectedState) return sock_->localPort();
    // While connecting the system has bound the port already; the peer (and its ident query) knows it
    // before this side has seen the connection complete.
    const qintptr fd = sock_->socketDescriptor();
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    // Without a descriptor, or when the system gives no answer, the configured port is returned.
    if (fd == -1 || ::getsockname(int(fd), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return localPort_;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
    return localPort_;
}

// Port 0 leaves the choice to the system, as startTcp binds just for values above 0.
bool IPPortS::setLocalPort(int port) {
    if (port < 0 || port > 65535) return fail(ErrInvalidValue, QStringLiteral("Invalid port %1").arg(port));
    localPort_ = port;
    return true;
}

bool IPPortS::setSSLStartMode(int mode) {
    // Relies on the enum values running from 0 to 3 without a gap; a mode added outside the two
    // ends would be refused. setFirewallType works the same way.
    if (mode < SslAutomatic || mode > SslNone)
        return fail(ErrInvalidValue, QStringLiteral("Invalid TLS start mode %1").arg(mode));
    sslStartMode_ = mode;
    return true;
}

bool IPPortS::setFirewallType(int type) {
    if (type < FirewallNone || type > FirewallSocks5)
        return fail(ErrInvalidValue, QStringLiteral("Invalid firewall type %1").arg(type));
    firewallType_ = type;
    return true;
}

// Port 0 is allowed and stands for the type's default, filled in by startTcp.
bool IPPortS::setFirewallPort(int port) {
    if (port < 0 || port > 65535) return fail(ErrInvalidValue, QStringLiteral("Invalid port %1").arg(port));
    firewallPort_ = port;
    return true;
}

bool IPPortS::setDataToSendB(const QByteArray& data) {
    // Reset first, so that a refused call reports 0 bytes taken.
    bytesSent_ = 0;
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    if (phase_ != Phase::Open || !sock_) return fail(ErrNotConnected, QStringLiteral("Socket is not connected"));
    if (data.isEmpty()) return true;
    // The room left in the send buffer. With 262044 bytes pending 100 are free: of 300 bytes the
    // first 100 are queued, BytesSent is 100 and the call fails with ErrWouldBlock, so the caller
    // has to offer the other 200 again.
    const qint64 room = DefaultSendBufferSize - sock_->bytesToWrite();
    if (room <= 0) return fail(ErrWouldBlock, QStringLiteral("Operation would block"));
    const qint64 take = qMin<qint64>(room, data.size());
    const qint64 written = sock_->write(data.constData(), take);
    if (written < 0) return fail(ErrSocket, sock_->errorString());
    bytesSent_ = int(written);
    if (written < data.size()) return fail(ErrWouldBlock, QStringLiteral("Operation would block"));
    return true;
}

} // namespace kit
