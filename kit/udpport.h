#pragma once
// Our stand-in for the outside kit's UDP control: bind a local port (optionally on one address), send
// datagrams to a remote host and port, and report each arriving datagram with its sender.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

namespace kit {

class UDPPort : public QObject {
    Q_OBJECT
public:
    explicit UDPPort(QObject* parent = nullptr);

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
    bool Active() const { return socket_.state() == QAbstractSocket::BoundState; }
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
    void readPending();
    // The remote address as this socket sends to it (IPv4 mapped for an IPv6 socket), made again only when the
    // host or the socket changes; false when the socket cannot reach it.
    bool prepareDestination();

    QUdpSocket socket_;
    int localPort_ = 0;
    QString localHost_;
    QString remoteHost_;
    QHostAddress remoteAddress_;
    int remotePort_ = 0;
    QString lastError_;
    int family_ = AF_UNSPEC; // of the bound socket
    sockaddr_in6 destination_{};
    socklen_t destinationLength_ = 0; // 0 until prepared
};

} // namespace kit
