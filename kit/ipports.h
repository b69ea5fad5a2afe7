#pragma once
// TCP client with optional TLS and a proxy in front (HTTP CONNECT, SOCKS4, SOCKS5). Received data is split at
// the end-of-line marker and offered one line at a time, marker included, through DataIn. Everything runs on the
// caller's thread.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>

#include "kit/tlssetup.h"

class QSslSocket;
class QTcpSocket;
class QHostInfo;

namespace kit {

class IPPortS : public QObject {
    Q_OBJECT
public:
    // Error numbers of this kit. Descriptions read "[number] text".
    enum Error {
        ErrNone = 0,
        ErrTlsHandshake = 280,
        ErrNotConnected = 10057,
        ErrAddressNotAvailable = 10049,
        ErrNetworkUnreachable = 10051,
        ErrConnectionReset = 10054,
        ErrTimedOut = 10060,
        ErrConnectionRefused = 10061,
        ErrHostUnreachable = 10065,
        ErrHostNotFound = 11001,
        ErrProxyRefused = 10090,
        ErrProxyProtocol = 10091,
        ErrProxyAuth = 10092,
        ErrProxyRejected = 10093,
        ErrSocket = 10099,
        ErrWouldBlock = 25036,
        ErrBusy = 25037,
        ErrInvalidValue = 25038,
    };
    enum SslStartMode { SslAutomatic = 0, SslImplicit = 1, SslExplicit = 2, SslNone = 3 };
    enum Firewall { FirewallNone = 0, FirewallTunnel = 1, FirewallSocks4 = 2, FirewallSocks5 = 3 };

    // A line longer than this is cut here; the rest of it up to the next marker is dropped.
    static constexpr int DefaultMaxLineLength = 64 * 1024;
    // Bytes the kit buffers for sending before a send reports would-block.
    static constexpr qint64 DefaultSendBufferSize = 256 * 1024;
    // Bytes read from the socket at a time; while the receiver is paused the rest waits in the system's
    // buffers, and the peer is held back by the connection's own flow control.
    static constexpr qint64 ReadChunkSize = 64 * 1024;

    explicit IPPortS(QObject* parent = nullptr);
    ~IPPortS() override;

    // True once the connection stands (after any proxy and TLS handshake). Writing true starts connecting to
    // RemoteHost:RemotePort; writing false closes. A refused write returns false and sets LastError*.
    bool Connected() const;
    bool setConnected(bool value);

    QString RemoteHost() const { return remoteHost_; }
    bool setRemoteHost(const QString& host);
    int RemotePort() const { return remotePort_; }
    bool setRemotePort(int port);
    // The local end: the bound address and port while connected; LocalPort may be set to bind before connecting.
    QString LocalHost() const;
    int LocalPort() const;
    bool setLocalPort(int port);

    int SSLStartMode() const { return sslStartMode_; }
    bool setSSLStartMode(int mode);
    // The certificate this side presents in the handshake: the store's one with that subject.
    QString SSLCertStore() const { return tlsSettings_.store; }
    void setSSLCertStore(const QString& store) { tlsSettings_.store = store; }
    int SSLCertStoreType() const { return tlsSettings_.storeType; }
    void setSSLCertStoreType(int type) { tlsSettings_.storeType = type; }
    QString SSLCertSubject() const { return tlsSettings_.subject; }
    void setSSLCertSubject(const QString& subject) { tlsSettings_.subject = subject; }
    // "SSLCipherStrength=128": refuse ciphers weaker than that.
    QString Config(const QString& text) { return tls::Config(tlsSettings_, text); }
    int FirewallType() const { return firewallType_; }
    bool setFirewallType(int type);
    QString FirewallHost() const { return firewallHost_; }
    void setFirewallHost(const QString& host) { firewallHost_ = host; }
    int FirewallPort() const { return firewallPort_; }
    bool setFirewallPort(int port);
    QString FirewallUser() const { return firewallUser_; }
    void setFirewallUser(const QString& user) { firewallUser_ = user; }
    QString FirewallPassword() const { return firewallPassword_; }
    void setFirewallPassword(const QString& password) { firewallPassword_ = password; }

    // Empty: every received block is offered as it comes.
    QByteArray EOL() const { return eol_; }
    void setEOL(const QByteArray& eol) { eol_ = eol; }
    int MaxLineLength() const { return maxLineLength_; }
    void setMaxLineLength(int bytes) { maxLineLength_ = bytes > 0 ? bytes : DefaultMaxLineLength; }

    // The block of the DataIn event being raised.
    QByteArray DataInTextB() const { return dataIn_; }

    // While paused no data is read or offered; the lines already read go on being offered. Resuming offers
    // what waits at once.
    bool ReceivePaused() const { return receivePaused_; }
    void setReceivePaused(bool paused);

    // Sends the bytes. When the send buffer is full it takes what fits, sets BytesSent and fails with
    // ErrWouldBlock; any other failure takes nothing.
    bool setDataToSendB(const QByteArray& data);
    int BytesSent() const { return bytesSent_; }

    int LastErrorCode() const { return lastErrorCode_; }
    QString LastErrorDescription() const { return lastErrorText_; }
    // The certificate errors of the handshake that SSLServerAuthentication asks about.
    QList<QSslError> SslErrors() const { return sslErrors_; }

signals:
    // StatusCode 0: the connection stands; otherwise the attempt failed with that error. (Shares its name with
    // the property: connect it with qOverload<int, const QString&>.)
    void Connected(int StatusCode, const QString& Description);
    // The peer or the network ended an established connection; a close asked for by writing Connected false
    // raises nothing.
    void Disconnected(int StatusCode, const QString& Description);
    void DataIn(const QByteArray& Text, bool EOL);
    // During the TLS handshake when the certificate did not verify; Accept starts as whether it verified.
    void SSLServerAuthentication(const QByteArray& CertEncoded, const QString& CertSubject, const QString& CertIssuer,
                                 const QString& Status, bool& Accept);
    // The handshake's outcome, before Connected: "... Cipher: <name> Cipher strength: <bits>".
    void SSLStatus(const QString& Message);
    void ConnectionStatus(const QString& ConnectionEvent, int StatusCode, const QString& Description);

private:
    enum class Phase { Idle, Resolving, Connecting, ProxyHandshake, TlsHandshake, Open };
    enum class ProxyStep { None, HttpStatus, HttpHeaders, Socks4Reply, Socks5Method, Socks5Auth, Socks5Reply };

    bool fail(int code, const QString& text);
    void startTcp(const QString& host, int port);
    void onTcpConnected();
    void onReadyRead();
    void onSocketError();
    void onSocketDisconnected();
    void onEncrypted();
    void onSslErrors();
    void onResolved(const QHostInfo& info);
    bool proxyStep();
    void afterTunnel();
    void established();
    void attemptFailed(int code, const QString& text);
    void dropped(int code, const QString& text);
    void deliver(const char* data, qsizetype size, bool eol);
    void takeReceived();
    void splitLines();
    void teardown();
    int mapSocketError(int qtError, QString* text) const;
    void socks5SendRequest();

    // A TLS socket only for a TLS connection: making one starts the TLS library, which a plain
    // connection never needs.
    QPointer<QTcpSocket> sock_;
    QSslSocket* tlsSocket() const;
    Phase phase_ = Phase::Idle;
    ProxyStep proxyStep_ = ProxyStep::None;
    int lookupId_ = -1;
    quint32 resolvedV4_ = 0;
    quint64 generation_ = 0;
    bool tls_ = false;
    bool sslErrorsSeen_ = false;
    QList<QSslError> sslErrors_;
    bool delivering_ = false;
    bool receivePaused_ = false;

    QString remoteHost_;
    int remotePort_ = 0;
    int localPort_ = 0;
    int sslStartMode_ = SslNone;
    tls::Settings tlsSettings_;
    int firewallType_ = FirewallNone;
    QString firewallHost_;
    int firewallPort_ = 0;
    QString firewallUser_;
    QString firewallPassword_;
    QByteArray eol_;
    int maxLineLength_ = DefaultMaxLineLength;

    QByteArray in_;           // received bytes not yet offered
    qsizetype inPos_ = 0;     // start of the unread part of in_
    bool discarding_ = false; // inside the dropped rest of an over-long line
    QByteArray dataIn_;
    int bytesSent_ = 0;
    int lastErrorCode_ = 0;
    QString lastErrorText_;
};

} // namespace kit
