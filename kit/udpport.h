#pragma once
// Our stand-in for the outside kit's UDP control: bind a local port (optionally on one address), send
// datagrams to a remote host and port, and report each arriving datagram with its sender.
//
// The socket is the system's own, read and written through its descriptor: channel voice passes tens of
// thousands of datagrams a second through it, and each is one system call with no allocation.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

namespace kit {

class UDPPort : public QObject {
    Q_OBJECT
public:
    explicit UDPPort(QObject* parent = nullptr);
    ~UDPPort() override;

    int LocalPort() const;
    void setLocalPort(int port) { localPort_ = port; }
    // The address to bind; empty binds every interface.
    QString LocalHost() const { return localHost_; }
    void setLocalHost(const QString& host) { localHost_ = host; }

    QString RemoteHost() const { return remoteHost_; }
    // A host name is resolved here; reading it back gives the address.
    void setRemoteHost(const QString& host);
    int RemotePort() const { return remotePort_; }
    void setRemotePort(int port) { remotePort_ = port; }

    // Activating binds the socket; false when the port cannot be had (Active then stays false).
    bool Active() const { return fd_ >= 0; }
    bool setActive(bool on);

    // Sends one datagram to RemoteHost:RemotePort; false when it could not be sent (a full send buffer drops it,
    // as the network may).
    bool setDataToSend(const QByteArray& bytes);
    bool setDataToSendB(const QByteArray& bytes) { return setDataToSend(bytes); }

    QString lastError() const { return lastError_; }

signals:
    // SourceAddress is dotted IPv4 for IPv4 senders (also when they reach an IPv6 socket).
    void DataIn(const QByteArray& Datagram, const QString& SourceAddress, int SourcePort);

private:
    // What one reading pass fills: the datagram and its sender, whose text is made again only when the sender
    // changes.
    struct Received {
        QByteArray data;
        sockaddr_storage sender{};
        socklen_t senderLength = 0;
        QString senderText;
        int senderPort = 0;
    };

    void close();
    void readPending();
    bool readOne(Received& into);
    // The remote address as this socket sends to it (IPv4 mapped for an IPv6 socket), made again only when the
    // host or the socket changes; false when the socket cannot reach it.
    bool prepareDestination();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int localPort_ = 0;
    QString localHost_;
    QString remoteHost_;
    QHostAddress remoteAddress_;
    int remotePort_ = 0;
    QString lastError_;
    int family_ = AF_UNSPEC; // of the bound socket
    sockaddr_in6 destination_{};
    socklen_t destinationLength_ = 0; // 0 until prepared
    Received received_;
    bool reading_ = false;
};

} // namespace kit
