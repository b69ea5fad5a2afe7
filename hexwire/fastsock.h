#pragma once
// The chat connection's socket control: a line-oriented TCP client with optional TLS and a proxy in front.
// Received lines wait in a queue that a 100 ms poll announces; sends retry while the socket would block.
// The queue is bounded: above MaxQueuedBytes the socket is no longer read, so a peer that sends faster than the
// host takes lines is held back by the connection itself and nothing is lost.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

namespace kit {
class IPPortS;
}

class FastSock : public QObject {
    Q_OBJECT
public:
    explicit FastSock(QObject* parent = nullptr);
    ~FastSock() override;

    bool Connected() const;
    void setConnected(bool value);
    QString RemoteHost() const;
    void setRemoteHost(const QString& host);
    // The numeric writes return false when the kit refuses the value (its text: IPPort()->LastErrorDescription()).
    int32_t RemotePort() const;
    bool setRemotePort(int32_t port);
    int32_t LocalPort() const;
    bool setLocalPort(int32_t port);
    int32_t SSLStartMode() const;
    bool setSSLStartMode(int32_t mode);
    int32_t FirewallType() const;
    bool setFirewallType(int32_t type);
    int32_t FirewallPort() const;
    bool setFirewallPort(int32_t port);
    QString FirewallHost() const;
    void setFirewallHost(const QString& host);
    QString FirewallUser() const;
    void setFirewallUser(const QString& user);
    QString FirewallPassword() const;
    void setFirewallPassword(const QString& password);
    int32_t BytesSent() const;
    void DataToSend(const QByteArray& Value);
    QString LocalHost() const;
    QByteArray GetMessage();
    // Lines and bytes waiting in the queue.
    int32_t QueuedLines() const { return int32_t(queue_.size()); }
    qint64 QueuedBytes() const { return queuedBytes_; }
    static constexpr qint64 MaxQueuedBytes = 1024 * 1024;

    // The kit control inside.
    kit::IPPortS* IPPort() const { return port_; }

signals:
    // Signals that share a property's name are connected with qOverload.
    void Connected(int16_t& StatusCode);
    void FailedToConnect(QString& Description);
    void Disconnected(int16_t& StatusCode);
    void Authentication(QString& CertEncoded, QString& CertSubject, QString& CertIssuer, QString& Status, bool& Accept);
    void ConnectionStatus(QString& ConnectionEvent, int16_t& StatusCode, QString& Description);
    void WaitingMessage(int32_t& Number);

private:
    void onKitConnected(int statusCode, const QString& description);
    void onKitDisconnected(int statusCode, const QString& description);
    void onKitDataIn();
    void onKitAuthentication(const QByteArray& encoded, const QString& subject, const QString& issuer,
                             const QString& status, bool& accept);
    void onKitConnectionStatus(const QString& event, int statusCode, const QString& description);
    void onTick();
    void announce();
    void reportRefusal();

    kit::IPPortS* port_;
    QTimer* timerWaiting_;
    // Received lines, oldest first.
    std::deque<QByteArray> queue_;
    qint64 queuedBytes_ = 0;
    bool announcePosted_ = false;
    // Blocks waiting to go out, oldest first; only the outermost DataToSend call sends.
    std::deque<QByteArray> outgoing_;
    bool sending_ = false;
};

// Registers "VarnelHexwire.FastSock" with the control factory.
void registerHexwireControls();
