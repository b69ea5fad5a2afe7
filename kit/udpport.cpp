#include "kit/udpport.h"

#include <QHostInfo>
#include <QNetworkDatagram>

#include <arpa/inet.h>
#include <net/if.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kit {

static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

UDPPort::UDPPort(QObject* parent) : QObject(parent) {
    connect(&socket_, &QUdpSocket::readyRead, this, &UDPPort::readPending);
}

int UDPPort::LocalPort() const {
    return Active() ? socket_.localPort() : localPort_;
}

void UDPPort::setRemoteHost(const QString& host) {
    destinationLength_ = 0;
    remoteHost_ = host;
    remoteAddress_ = QHostAddress();
    if (remoteAddress_.setAddress(host)) return;
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            remoteAddress_ = a;
            break;
        }
    }
    if (remoteAddress_.isNull() && !info.addresses().isEmpty()) remoteAddress_ = info.addresses().first();
    if (!remoteAddress_.isNull()) remoteHost_ = remoteAddress_.toString();
}

bool UDPPort::setActive(bool on) {
    destinationLength_ = 0;
    family_ = AF_UNSPEC;
    if (!on) {
        socket_.close();
        return true;
    }
    if (Active()) return true;
    QHostAddress address = QHostAddress::Any;
    if (!localHost_.isEmpty() && !address.setAddress(localHost_)) {
        lastError_ = QStringLiteral("bad local address");
        return false;
    }
    if (localPort_ < 0 || localPort_ > 65535 ||
        !socket_.bind(address, static_cast<quint16>(localPort_), QAbstractSocket::DontShareAddress)) {
        lastError_ = socket_.errorString();
        return false;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(int(socket_.socketDescriptor()), reinterpret_cast<sockaddr*>(&local), &length) == 0)
        family_ = local.ss_family;
    return true;
}

bool UDPPort::prepareDestination() {
    if (destinationLength_ > 0) return true;
    destination_ = {};
    bool v4 = false;
    const quint32 address = remoteAddress_.toIPv4Address(&v4);
    if (family_ == AF_INET) {
        if (!v4) return false;
        auto* to = reinterpret_cast<sockaddr_in*>(&destination_);
        to->sin_family = AF_INET;
        to->sin_addr.s_addr = htonl(address);
        destinationLength_ = sizeof(sockaddr_in);
        return true;
    }
    if (family_ != AF_INET6) return false;
    destination_.sin6_family = AF_INET6;
    if (v4) {
        const quint32 net = htonl(address);
        destination_.sin6_addr.s6_addr[10] = 0xff;
        destination_.sin6_addr.s6_addr[11] = 0xff;
        memcpy(destination_.sin6_addr.s6_addr + 12, &net, 4);
    } else {
        const Q_IPV6ADDR a = remoteAddress_.toIPv6Address();
        memcpy(destination_.sin6_addr.s6_addr, a.c, 16);
        const QString scope = remoteAddress_.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            destination_.sin6_scope_id = scope.toUInt(&numeric);
            if (!numeric) destination_.sin6_scope_id = if_nametoindex(scope.toLatin1().constData());
        }
    }
    destinationLength_ = sizeof(sockaddr_in6);
    return true;
}

bool UDPPort::setDataToSend(const QByteArray& bytes) {
    if (remoteAddress_.isNull() || remotePort_ <= 0 || remotePort_ > 65535) return false;
    if (socket_.state() == QAbstractSocket::UnconnectedState) {
        // Sending before activation goes out from any free port, as a socket would.
        if (!setActive(true)) return false;
    }
    // Straight to the descriptor, to an address made once: the datagram path sends tens of thousands a second.
    if (!prepareDestination()) return false;
    // The port sits at the same place in both address forms.
    destination_.sin6_port = htons(static_cast<uint16_t>(remotePort_));
    const int fd = int(socket_.socketDescriptor());
    ssize_t sent = 0;
    do
        sent = ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&destination_),
                        destinationLength_);
    while (sent < 0 && errno == EINTR);
    return sent == bytes.size();
}

void UDPPort::readPending() {
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        if (!d.isValid()) continue;
        QHostAddress sender = d.senderAddress();
        bool mapped = false;
        const quint32 v4 = sender.toIPv4Address(&mapped);
        if (mapped) sender = QHostAddress(v4);
        emit DataIn(d.data(), sender.toString(), d.senderPort());
    }
}

} // namespace kit
