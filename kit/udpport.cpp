#include "kit/udpport.h"

#include <QHostInfo>
#include <QNetworkDatagram>

namespace kit {

UDPPort::UDPPort(QObject* parent) : QObject(parent) {
    connect(&socket_, &QUdpSocket::readyRead, this, &UDPPort::readPending);
}

int UDPPort::LocalPort() const {
    return Active() ? socket_.localPort() : localPort_;
}

void UDPPort::setRemoteHost(const QString& host) {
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
    return true;
}

bool UDPPort::setDataToSend(const QByteArray& bytes) {
    if (remoteAddress_.isNull() || remotePort_ <= 0 || remotePort_ > 65535) return false;
    if (socket_.state() == QAbstractSocket::UnconnectedState) {
        // Sending before activation goes out from any free port, as a socket would.
        if (!setActive(true)) return false;
    }
    return socket_.writeDatagram(bytes, remoteAddress_, static_cast<quint16>(remotePort_)) == bytes.size();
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
