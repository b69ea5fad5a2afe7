#include "kit/udpport.h"

#include <QHostInfo>
#include <QPointer>

#include <arpa/inet.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kit {

static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));

namespace {

// The largest datagram IPv4 or IPv6 (without jumbograms) carries.
constexpr qsizetype kMostBytes = 65535;
// Datagrams read per wake: a flood cannot keep the event loop from everything else.
constexpr int kMostPerWake = 256;

QString errorText(int error) {
    switch (error) {
    case EADDRINUSE:
        return QStringLiteral("The bound address is already in use");
    case EACCES:
    case EPERM:
        return QStringLiteral("The address is protected");
    case EADDRNOTAVAIL:
        return QStringLiteral("The address is not available");
    default:
        return QString::fromLocal8Bit(strerror(error));
    }
}

// The interface an IPv6 address names after its "%", by number or by name; 0 for none.
uint32_t scopeIndex(const QHostAddress& address) {
    const QString scope = address.scopeId();
    if (scope.isEmpty()) return 0;
    bool numeric = false;
    const uint32_t index = scope.toUInt(&numeric);
    return numeric ? index : if_nametoindex(scope.toLatin1().constData());
}

} // namespace

UDPPort::UDPPort(QObject* parent) : QObject(parent) {}

UDPPort::~UDPPort() {
    close();
}

int UDPPort::LocalPort() const {
    if (!Active()) return localPort_;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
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

void UDPPort::close() {
    destinationLength_ = 0;
    family_ = AF_UNSPEC;
    if (fd_ < 0) return;
    // Closing may come from a listener of this very notifier: then it goes once control is back in the event loop.
    notifier_->setEnabled(false);
    if (reading_)
        notifier_.release()->deleteLater();
    else
        notifier_.reset();
    ::close(fd_);
    fd_ = -1;
}

bool UDPPort::setActive(bool on) {
    if (!on) {
        close();
        return true;
    }
    if (Active()) return true;
    destinationLength_ = 0;
    QHostAddress address = QHostAddress::Any;
    if (!localHost_.isEmpty() && !address.setAddress(localHost_)) {
        lastError_ = QStringLiteral("bad local address");
        return false;
    }
    if (localPort_ < 0 || localPort_ > 65535) {
        lastError_ = QStringLiteral("bad local port");
        return false;
    }
    // Every interface means IPv6 and IPv4 alike, on one socket that takes both.
    sockaddr_in6 local{};
    socklen_t length = sizeof(sockaddr_in6);
    bool v4 = false;
    const quint32 v4Address = address.toIPv4Address(&v4);
    int family = AF_INET6;
    if (v4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&local);
        in->sin_family = family = AF_INET;
        in->sin_addr.s_addr = htonl(v4Address);
        length = sizeof(sockaddr_in);
    } else {
        local.sin6_family = AF_INET6;
        if (address != QHostAddress::Any) {
            const Q_IPV6ADDR a = address.toIPv6Address();
            memcpy(local.sin6_addr.s6_addr, a.c, 16);
            local.sin6_scope_id = scopeIndex(address);
        }
    }
    local.sin6_port = htons(static_cast<uint16_t>(localPort_));
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError_ = errorText(errno);
        return false;
    }
    const int on1 = 1, off = 0;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on1, sizeof on1);
    if (family == AF_INET6) {
        const int* v6Only = address == QHostAddress::Any ? &off : &on1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, v6Only, sizeof(int));
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0) {
        lastError_ = errorText(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    family_ = family;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UDPPort::readPending);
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
        destination_.sin6_scope_id = scopeIndex(remoteAddress_);
    }
    destinationLength_ = sizeof(sockaddr_in6);
    return true;
}

bool UDPPort::setDataToSend(const QByteArray& bytes) {
    if (remoteAddress_.isNull() || remotePort_ <= 0 || remotePort_ > 65535) return false;
    // Sending before activation goes out from any free port, as a socket would.
    if (!Active() && !setActive(true)) return false;
    if (!prepareDestination()) return false;
    // The port sits at the same place in both address forms.
    destination_.sin6_port = htons(static_cast<uint16_t>(remotePort_));
    ssize_t sent = 0;
    do
        sent = ::sendto(fd_, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&destination_),
                        destinationLength_);
    while (sent < 0 && errno == EINTR);
    return sent == bytes.size();
}

bool UDPPort::readOne(Received& into) {
    // The array is filled in place unless a listener kept the last datagram, which then stays its own.
    if (!into.data.isDetached() || into.data.capacity() < kMostBytes) into.data = QByteArray(kMostBytes, Qt::Uninitialized);
    into.data.resize(kMostBytes);
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    ssize_t n = 0;
    do
        n = ::recvfrom(fd_, into.data.data(), size_t(kMostBytes), 0, reinterpret_cast<sockaddr*>(&from), &length);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    into.data.resize(n);
    if (length != into.senderLength || memcmp(&from, &into.sender, length) != 0) {
        into.sender = from;
        into.senderLength = length;
        QHostAddress sender(reinterpret_cast<const sockaddr*>(&from));
        bool mapped = false;
        const quint32 v4 = sender.toIPv4Address(&mapped);
        if (mapped) sender = QHostAddress(v4);
        into.senderText = sender.toString();
        into.senderPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
    }
    return true;
}

void UDPPort::readPending() {
    // A listener that runs an event loop can bring this back in: the inner reads fill arrays of their own, so the
    // datagram an outer listener still reads stays as it was.
    const bool outer = !reading_;
    Received nested;
    Received& r = outer ? received_ : nested;
    reading_ = true;
    const QPointer<UDPPort> self(this);
    for (int i = 0; i < kMostPerWake && Active() && readOne(r); ++i) {
        emit DataIn(r.data, r.senderText, r.senderPort);
        if (!self) return;
    }
    if (outer) reading_ = false;
}

} // namespace kit
