#pragma once
// A minimal IRC client for tests ("a second person in the channel"): plain or TLS (any certificate
// accepted), directly, through a hand-written proxy handshake, or through Qt's proxy support. It records
// every line it receives and answers PING by itself.

#include "tests/support/cert.h"
#include "tests/support/linematch.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QSslSocket>

#include <optional>

namespace zztest {

class RawIrcClient : public QObject {
    Q_OBJECT
public:
    // A proxy to tunnel through with our own handshake (see proxyhandshake.h).
    struct Proxy {
        enum Kind { None, Socks4, Socks5, Http };
        Kind kind = None;
        quint16 port = 0;
        QByteArray user; // SOCKS4 user id; SOCKS5 and HTTP user name (empty: no authentication)
        QByteArray password;
    };

    explicit RawIrcClient(QObject* parent = nullptr);
    ~RawIrcClient() override;

    // Connects to 127.0.0.1:port (and finishes the TLS handshake); false with errorString() on failure.
    bool connectTo(quint16 port, bool tls = false, int timeoutMs = 5000);
    bool connectTo(quint16 port, bool tls, const Proxy& proxy, int timeoutMs = 5000);
    // Qt's own proxy for the next connectTo (SOCKS5 or HTTP CONNECT).
    void setQtProxy(const QNetworkProxy& proxy) { qtProxy_ = proxy; }
    // A client certificate for the next TLS connectTo.
    void setClientCertificate(const CertPair& cert) { clientCert_ = cert; }

    // Sends PASS (when given), NICK and USER and waits for 001. inspircd answers about 1 s after registration.
    bool registerAs(const QByteArray& nick, const QByteArray& user = {}, const QByteArray& realName = {},
                    const QByteArray& password = {}, int timeoutMs = 5000);
    // Joins and waits for the end of the names list (366) of that channel.
    bool join(const QByteArray& channel, int timeoutMs = 5000);

    void send(const QByteArray& line); // CR LF added
    void sendRaw(const QByteArray& bytes);
    void quit(const QByteArray& reason = "bye");
    void abort();

    bool isConnected() const;
    bool waitForDisconnect(int timeoutMs = 5000);
    QByteArray nick() const { return nick_; } // as accepted by 001
    QString errorString() const { return error_; }
    QSslSocket* socket() { return socket_; }

    // Received lines, split at LF with a CR before it removed; waits go from the log's cursor on.
    const QList<QByteArray>& lines() const { return log_.lines(); }
    LineLog& log() { return log_; }
    std::optional<QByteArray> waitForLine(const LineMatch& m, int timeoutMs = 5000);
    ::testing::AssertionResult expectLine(const LineMatch& m, int timeoutMs = 5000, QByteArray* matched = nullptr);
    ::testing::AssertionResult expectNoLine(const LineMatch& m, int ms = 300);
    bool hasLine(const LineMatch& m) const { return log_.find(m) >= 0; }

signals:
    void lineReceived(const QByteArray& line);

private:
    void onReadyRead();
    QSslSocket* socket_ = nullptr;
    QNetworkProxy qtProxy_{QNetworkProxy::NoProxy};
    CertPair clientCert_;
    QByteArray pending_;
    LineLog log_;
    QByteArray nick_;
    QString error_;
};

} // namespace zztest
