/*
 * Accepts TCP connections, runs the TLS handshake where one is set, and turns each byte stream
 * into blocks or lines. accepted() gives a socket its number and an entry in conns_, the state the
 * other methods share; a number no longer found there means the connection is gone. With TLS a
 * connection passes through encrypted(), then opened(), after which readable() and split() raise
 * DataIn. socketError() and closedByPeer() end it through drop(), which removes the entry before
 * the closing event is raised. Handlers may close a connection inside an event, so code that goes
 * on after an emit looks the entry up again.
 */
#include "kit/ipdaemons.h"

#include "kit/certmgr.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <cstring>

namespace kit {

namespace {

QString describe(int code, const QString& text) {
    return QStringLiteral("[%1] %2").arg(code).arg(text);
}

// Hands out TLS-capable sockets for the accepted connections.
class SslServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        addPendingConnection(s);
    }
};

QString plainAddress(const QHostAddress& a) {
    bool ok = false;
    const QHostAddress v4(a.toIPv4Address(&ok));
    return ok ? v4.toString() : a.toString();
}

} // namespace

IPDaemonS::IPDaemonS(QObject* parent) : QObject(parent) {}

IPDaemonS::~IPDaemonS() {
    for (auto it = conns_.begin(); it != conns_.end(); ++it)
        if (QSslSocket* s = it->sock) {
            // Cut off first, as abort() can emit signals that would call back into an object being
            // destroyed.
            disconnect(s, nullptr, this, nullptr);
            s->abort();
            s->deleteLater();
        }
    conns_.clear();
    if (server_) server_->close();
}

bool IPDaemonS::fail(int code, const QString& text) {
    lastErrorCode_ = code;
    lastErrorText_ = describe(code, text);
    return false;
}

// With port 0 the system picks one, so the real number is known only while listening.
int IPDaemonS::LocalPort() const {
    return server_ && server_->isListening() ? server_->serverPort() : localPort_;
}

bool IPDaemonS::setLocalPort(int port) {
    if (port < 0 || port > 65535) return fail(ErrInvalidValue, QStringLiteral("Invalid port %1").arg(port));
    localPort_ = port;
    return true;
}

bool IPDaemonS::Listening() const {
    return server_ && server_->isListening();
}

bool IPDaemonS::setSSLStartMode(int mode) {
    if (mode != SslAutomatic && mode != SslImplicit && mode != SslNone)
        return fail(ErrInvalidValue, QStringLiteral("Invalid TLS start mode %1").arg(mode));
    sslStartMode_ = mode;
    return true;
}

bool IPDaemonS::setListening(bool on) {
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    if (!on) {
        if (QTcpServer* s = server_) {
            // Cleared before close(), and deleted later because this call may come from inside one
            // of the server's own signals.
            server_ = nullptr;
            s->close();
            s->deleteLater();
        }
        return true;
    }
    // A port or address changed while listening takes effect only after a stop and a new start.
    if (Listening()) return true;
    if (sslStartMode_ != SslNone && !QSslSocket::supportsSsl())
        return fail(ErrTlsHandshake, QStringLiteral("TLS is not available on this system"));
    QHostAddress bindTo(QHostAddress::AnyIPv4);
    if (!localHost_.isEmpty() && !bindTo.setAddress(localHost_))
        return fail(ErrInvalidValue, QStringLiteral("Invalid local address"));
    auto* s = new SslServer(this);
    if (!s->listen(bindTo, quint16(localPort_))) {
        const bool denied = s->serverError() == QAbstractSocket::SocketAccessError;
        const QString text = s->errorString();
        delete s;
        return denied ? fail(ErrAccess, text) : fail(ErrAddressInUse, text);
    }
    server_ = s;
    connect(s, &QTcpServer::newConnection, this, &IPDaemonS::accepted);
    return true;
}

void IPDaemonS::accepted() {
    QTcpServer* server = server_;
    while (server && server == server_ && server->hasPendingConnections()) {
        auto* s = static_cast<QSslSocket*>(server->nextPendingConnection());
        if (!s) break;
        // The socket arrives as a child of the server and would be deleted with it; taking it over
        // keeps the connection alive when listening stops.
        s->setParent(this);
        const int id = ++nextId_;
        Conn c;
        c.sock = s;
        conns_.insert(id, c);
        // Qt stops reading the socket once 64 KB wait, which bounds what a peer can pile up before
        // the connection is open and readable() takes data.
        s->setReadBufferSize(64 * 1024);
        connect(s, &QIODevice::readyRead, this, [this, id] { readable(id); });
        connect(s, &QAbstractSocket::errorOccurred, this, [this, id] { socketError(id); });
        connect(s, &QAbstractSocket::disconnected, this, [this, id] { closedByPeer(id); });
        // SslAutomatic and SslImplicit are treated alike: both encrypt right after the accept.
        if (sslStartMode_ == SslNone) {
            // Raised from the event loop, so a handler that stops the listener does it outside the accept.
            QTimer::singleShot(0, this, [this, id] { opened(id); });
            continue;
        }
        connect(s, &QSslSocket::encrypted, this, [this, id] { encrypted(id); });
        // This side judges the certificate itself, in SSLClientAuthentication.
        connect(s, &QSslSocket::sslErrors, s, [s] { s->ignoreSslErrors(); });
        tls::Prepare(s, tls_);
        // Must be set before the handshake starts. QueryPeer asks for a certificate but lets the
        // handshake finish without one, so encrypted() can report that case.
        s->setPeerVerifyMode(authenticateClients_ ? QSslSocket::QueryPeer : QSslSocket::VerifyNone);
        s->startServerEncryption();
    }
}

void IPDaemonS::encrypted(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end() || !it->sock) return;
    QSslSocket* s = it->sock;
    if (authenticateClients_) {
        const QSslCertificate cert = s->peerCertificate();
        QString status;
        bool accept = false;
        if (cert.isNull()) {
            status = QStringLiteral("No certificate");
        } else {
            QStringList texts;
            // The peer's own certificate alone is checked, and the result is only the starting
            // value of Accept; a handler may overrule it either way.
            for (const QSslError& e : QSslCertificate::verify({cert}))
                texts << e.errorString();
            accept = texts.isEmpty();
            status = accept ? QStringLiteral("OK") : texts.join(QStringLiteral("; "));
        }
        const QPointer<IPDaemonS> self(this);
        emit SSLClientAuthentication(id, cert.toPem(), CertMgr::SubjectText(cert), CertMgr::IssuerText(cert), status,
                                     accept);
        // The handler may have deleted this object or closed the connection; self is tested first
        // because conns_ goes with the object.
        if (!self || !conns_.contains(id)) return;
        if (!accept) {
            drop(id, false);
            emit Connected(id, ErrTlsHandshake, describe(ErrTlsHandshake, QStringLiteral("Certificate refused")));
            return;
        }
    }
    const QPointer<IPDaemonS> self(this);
    emit SSLStatus(id, QStringLiteral("Handshake complete. ") + tls::StatusText(s));
    if (!self || !conns_.contains(id)) return;
    opened(id);
}

void IPDaemonS::opened(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->open) return;
    it->open = true;
    const QPointer<IPDaemonS> self(this);
    emit Connected(id, 0, QString());
    // For data that came before open was set, readable() returned early. Without this call it
    // would lie unread until the peer sent more.
    if (self && conns_.contains(id)) readable(id);
}

void IPDaemonS::readable(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end() || !it->open || !it->sock) return;
    if (it->sock->bytesAvailable() <= 0) return;
    it->in.append(it->sock->readAll());
    split(id);
}

// Takes one piece per round from the buffer and raises DataIn until nothing more can be offered.
// The entry and its marker are read anew each round, as a handler may close the connection or set
// another marker. With the marker ";" and a maximum of 5, "abc;abcdefg;" gives "abc" with EOL
// true, then "abcde" with EOL false, and "fg" is dropped.
void IPDaemonS::split(int id) {
    const QPointer<IPDaemonS> self(this);
    const qsizetype max = maxLineLength_;
    for (;;) {
        auto it = conns_.find(id);
        if (!self || it == conns_.end() || it->in.isEmpty()) return;
        QByteArray& in = it->in;
        const QByteArray eol = it->eol;
        QByteArray piece;
        bool complete = false;
        if (eol.isEmpty()) {
            piece = in.left(max);
            in.remove(0, piece.size());
        } else {
            const qsizetype idx = in.indexOf(eol);
            if (idx >= 0) {
                const bool skip = it->discarding;
                it->discarding = false;
                piece = in.left(qMin(idx, max));
                complete = idx <= max;
                in.remove(0, idx + eol.size());
                // This marker ends a line whose start was already offered cut, so its tail is
                // thrown away.
                if (skip) continue;
            } else if (it->discarding) {
                // Keeps one byte fewer than the marker has, since a marker may be split between
                // two reads: with a two-byte marker one byte stays.
                in.remove(0, in.size() - (eol.size() - 1));
                return;
            } else if (in.size() > max) {
                piece = in.left(max);
                in.remove(0, max);
                it->discarding = true;
            } else {
                return;
            }
        }
        dataIn_ = piece;
        emit DataIn(id, dataIn_, eol.isEmpty() ? false : complete);
    }
}

void IPDaemonS::socketError(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end() || !it->sock) return;
    const auto err = it->sock->error();
    if (it->open) {
        // Qt can report a peer's close both as this error and as disconnected. The first to arrive
        // drops the connection, so its end is reported once.
        if (err == QAbstractSocket::RemoteHostClosedError) closedByPeer(id);
        else {
            const QString text = it->sock->errorString();
            drop(id, false);
            emit Disconnected(id, 10054, describe(10054, text));
        }
        return;
    }
    // No Connected with code 0 was raised yet, so the failure goes out as Connected with a nonzero
    // code, not as Disconnected. The text is read before drop() aborts the socket.
    const QString text = it->sock->errorString();
    drop(id, false);
    emit Connected(id, ErrTlsHandshake, describe(ErrTlsHandshake, QStringLiteral("TLS handshake failed: ") + text));
}

void IPDaemonS::closedByPeer(int id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    if (!it->open) {
        drop(id, false);
        emit Connected(id, 10054, describe(10054, QStringLiteral("Connection closed by the remote host")));
        return;
    }
    // What the peer sent before closing is still offered, a last unterminated line included.
    const QPointer<IPDaemonS> self(this);
    if (it->sock && it->sock->bytesAvailable() > 0) it->in.append(it->sock->readAll());
    split(id);
    if (!self) return;
    it = conns_.find(id);
    if (it == conns_.end()) return;
    // Only line mode can leave a remainder here, as blocks are offered whole. The tail of a line
    // already offered cut is not offered.
    if (!it->in.isEmpty() && !it->discarding) {
        dataIn_ = it->in.left(maxLineLength_);
        it->in.clear();
        emit DataIn(id, dataIn_, false);
        if (!self || !conns_.contains(id)) return;
    }
    drop(id, false);
    emit Disconnected(id, 0, QStringLiteral("Connection closed by the remote host"));
}

// Erasing the entry and cutting the signals first keeps the socket's end from raising an event of
// its own; callers that owe the host one raise it afterwards.
void IPDaemonS::drop(int id, bool flush) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    QPointer<QSslSocket> s = it->sock;
    conns_.erase(it);
    if (!s) return;
    disconnect(s, nullptr, this, nullptr);
    if (flush && s->state() == QAbstractSocket::ConnectedState) {
        // Sends what is still buffered before closing, so the socket has to live on until it
        // reports its end.
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState) {
            QSslSocket* raw = s;
            connect(raw, &QAbstractSocket::disconnected, raw, &QObject::deleteLater);
            connect(raw, &QAbstractSocket::errorOccurred, raw, &QObject::deleteLater);
            // A peer that stops reading could hold the socket open, so it is aborted after 5
            // seconds. With raw as context the timer lapses if the socket is deleted earlier.
            QTimer::singleShot(5000, raw, [raw] {
                raw->abort();
                raw->deleteLater();
            });
            return;
        }
    } else {
        s->abort();
    }
    s->deleteLater();
}

void IPDaemonS::Disconnect(int ConnectionId) {
    drop(ConnectionId, true);
}

QString IPDaemonS::RemoteHost(int ConnectionId) const {
    const auto it = conns_.constFind(ConnectionId);
    return it != conns_.cend() && it->sock ? plainAddress(it->sock->peerAddress()) : QString();
}

int IPDaemonS::RemotePort(int ConnectionId) const {
    const auto it = conns_.constFind(ConnectionId);
    return it != conns_.cend() && it->sock ? it->sock->peerPort() : 0;
}

int IPDaemonS::LocalPortOf(int ConnectionId) const {
    const auto it = conns_.constFind(ConnectionId);
    return it != conns_.cend() && it->sock ? it->sock->localPort() : 0;
}

QByteArray IPDaemonS::EOL(int ConnectionId) const {
    const auto it = conns_.constFind(ConnectionId);
    return it != conns_.cend() ? it->eol : QByteArray();
}

// Bytes already buffered are not split again here; the new marker applies from the next round of
// split().
void IPDaemonS::setEOL(int ConnectionId, const QByteArray& eol) {
    auto it = conns_.find(ConnectionId);
    if (it != conns_.end()) it->eol = eol;
}

bool IPDaemonS::IsConnected(int ConnectionId) const {
    const auto it = conns_.constFind(ConnectionId);
    return it != conns_.cend() && it->open;
}

bool IPDaemonS::setDataToSendB(int ConnectionId, const QByteArray& data) {
    bytesSent_ = 0;
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    const auto it = conns_.constFind(ConnectionId);
    if (it == conns_.cend() || !it->open || !it->sock)
        return fail(ErrNotConnected, QStringLiteral("Socket is not connected"));
    QSslSocket* s = it->sock;
    if (data.isEmpty()) return true;
    // At most 256 KB may wait unsent. With 200 KB waiting and 100 KB given, 56 KB are taken,
    // BytesSent() is 57344 and the call returns false with ErrWouldBlock; the caller must send the
    // rest again from that offset.
    const qint64 room = DefaultSendBufferSize - s->bytesToWrite();
    if (room <= 0) return fail(ErrWouldBlock, QStringLiteral("Operation would block"));
    const qint64 take = qMin<qint64>(room, data.size());
    const qint64 written = s->write(data.constData(), take);
    if (written < 0) return fail(10099, s->errorString());
    bytesSent_ = int(written);
    if (written < data.size()) return fail(ErrWouldBlock, QStringLiteral("Operation would block"));
    return true;
}

} // namespace kit
