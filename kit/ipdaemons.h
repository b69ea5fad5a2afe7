#pragma once
// TCP server with optional TLS on every accepted connection. Connections are numbered from 1 in the
// order they arrive, and a number is never used twice by one socket. Received data is offered through
// DataIn: blocks as they come, or one line at a time (without its marker) once the connection has an
// end-of-line marker. Everything runs on the caller's thread; a handler may close the connection or
// stop the listener inside any event.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "kit/tlssetup.h"

class QSslSocket;
class QTcpServer;

namespace kit {

class IPDaemonS : public QObject {
    Q_OBJECT
public:
    enum SslStartMode { SslAutomatic = 0, SslImplicit = 1, SslNone = 3 };
    static constexpr int ErrTlsHandshake = 280;
    static constexpr int ErrAddressInUse = 10048;
    static constexpr int ErrNotConnected = 10057;
    static constexpr int ErrAccess = 10013;
    static constexpr int ErrWouldBlock = 25036;
    static constexpr int ErrInvalidValue = 25038;
    static constexpr int DefaultMaxLineLength = 64 * 1024;
    static constexpr qint64 DefaultSendBufferSize = 256 * 1024;

    explicit IPDaemonS(QObject* parent = nullptr);
    ~IPDaemonS() override;

    // Set before listening (0: any free port); while listening, the port bound.
    int LocalPort() const;
    bool setLocalPort(int port);
    // The address to listen on; empty: every IPv4 address.
    QString LocalHost() const { return localHost_; }
    void setLocalHost(const QString& host) { localHost_ = host; }
    bool Listening() const;
    // True starts listening (false with LastError* when the port cannot be bound); false stops
    // taking new connections and leaves the open ones alone.
    bool setListening(bool on);

    int SSLStartMode() const { return sslStartMode_; }
    bool setSSLStartMode(int mode);
    // Ask the connecting side for its certificate (SSLClientAuthentication reports it).
    bool SSLAuthenticateClients() const { return authenticateClients_; }
    void setSSLAuthenticateClients(bool on) { authenticateClients_ = on; }
    QString SSLCertStore() const { return tls_.store; }
    void setSSLCertStore(const QString& store) { tls_.store = store; }
    int SSLCertStoreType() const { return tls_.storeType; }
    void setSSLCertStoreType(int type) { tls_.storeType = type; }
    QString SSLCertSubject() const { return tls_.subject; }
    void setSSLCertSubject(const QString& subject) { tls_.subject = subject; }
    // "SSLCipherStrength=128": refuse ciphers weaker than that.
    QString Config(const QString& text) { return tls::Config(tls_, text); }

    // Longest line offered; a longer one is offered cut, with EOL false, and the rest of it dropped.
    int MaxLineLength() const { return maxLineLength_; }
    void setMaxLineLength(int bytes) { maxLineLength_ = bytes > 0 ? bytes : DefaultMaxLineLength; }

    // Per connection; an unknown number reads empty and refuses writes.
    QString RemoteHost(int ConnectionId) const;
    int RemotePort(int ConnectionId) const;
    int LocalPortOf(int ConnectionId) const;
    QByteArray EOL(int ConnectionId) const;
    void setEOL(int ConnectionId, const QByteArray& eol);
    bool IsConnected(int ConnectionId) const;
    int ConnectionCount() const { return int(conns_.size()); }
    // The block of the DataIn event being raised.
    QByteArray DataInTextB() const { return dataIn_; }

    bool setDataToSendB(int ConnectionId, const QByteArray& data);
    // A text, one byte per character.
    bool setDataToSend(int ConnectionId, const QString& text) { return setDataToSendB(ConnectionId, text.toLatin1()); }
    bool Send(int ConnectionId, const QString& text) { return setDataToSend(ConnectionId, text); }
    int BytesSent() const { return bytesSent_; }
    // Closes one connection after what was sent has gone out; raises nothing.
    void Disconnect(int ConnectionId);

    int LastErrorCode() const { return lastErrorCode_; }
    QString LastErrorDescription() const { return lastErrorText_; }

signals:
    // StatusCode 0: the connection stands (with TLS after its handshake); otherwise it failed and is gone.
    void Connected(int ConnectionId, int StatusCode, const QString& Description);
    void DataIn(int ConnectionId, const QByteArray& Text, bool EOL);
    // The peer or the network ended an established connection.
    void Disconnected(int ConnectionId, int StatusCode, const QString& Description);
    // During the handshake, with the peer's certificate (empty when it sent none); Accept starts as
    // whether it verified, and false ends the connection.
    void SSLClientAuthentication(int ConnectionId, const QByteArray& CertEncoded, const QString& CertSubject,
                                 const QString& CertIssuer, const QString& Status, bool& Accept);
    void SSLStatus(int ConnectionId, const QString& Message);

private:
    struct Conn {
        QPointer<QSslSocket> sock;
        QByteArray eol;
        QByteArray in;
        bool open = false;
        bool discarding = false;
    };
    bool fail(int code, const QString& text);
    void accepted();
    void opened(int id);
    void encrypted(int id);
    void readable(int id);
    void split(int id);
    void socketError(int id);
    void closedByPeer(int id);
    void drop(int id, bool flush);

    QPointer<QTcpServer> server_;
    QHash<int, Conn> conns_;
    int nextId_ = 0;
    int localPort_ = 0;
    QString localHost_;
    int sslStartMode_ = SslNone;
    bool authenticateClients_ = false;
    tls::Settings tls_;
    int maxLineLength_ = DefaultMaxLineLength;
    QByteArray dataIn_;
    int bytesSent_ = 0;
    int lastErrorCode_ = 0;
    QString lastErrorText_;
};

} // namespace kit
