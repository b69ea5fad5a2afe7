#include "hexwire/fastsock.h"

#include "kit/ipports.h"
#include "platform/controlfactory.h"

#include <QCoreApplication>
#include <QPointer>

FastSock::FastSock(QObject* parent) : QObject(parent), port_(new kit::IPPortS(this)), timerWaiting_(new QTimer(this)) {
    timerWaiting_->setInterval(100);
    port_->setEOL(QByteArrayLiteral("\n"));
    connect(timerWaiting_, &QTimer::timeout, this, &FastSock::onTick);
    connect(port_, qOverload<int, const QString&>(&kit::IPPortS::Connected), this, &FastSock::onKitConnected);
    connect(port_, &kit::IPPortS::Disconnected, this, &FastSock::onKitDisconnected);
    connect(port_, &kit::IPPortS::DataIn, this, &FastSock::onKitDataIn);
    connect(port_, &kit::IPPortS::SSLServerAuthentication, this, &FastSock::onKitAuthentication);
    connect(port_, &kit::IPPortS::ConnectionStatus, this, &FastSock::onKitConnectionStatus);
}

FastSock::~FastSock() = default;

bool FastSock::Connected() const {
    return port_->Connected();
}

void FastSock::setConnected(bool value) {
    if (!timerWaiting_->isActive()) timerWaiting_->start();
    if (value && !port_->Connected()) {
        // Lines left from an earlier connection are not the new server's.
        queue_.clear();
        queuedBytes_ = 0;
        port_->setReceivePaused(false);
    }
    if (!port_->setConnected(value)) reportRefusal();
}

void FastSock::reportRefusal() {
    // A refused connect is always reported, also when its text names 0.0.0.0: the host waits for an
    // answer to its connect and would otherwise wait for ever.
    QString text = port_->LastErrorDescription();
    emit FailedToConnect(text);
}

QString FastSock::RemoteHost() const {
    return port_->RemoteHost();
}
void FastSock::setRemoteHost(const QString& host) {
    if (!port_->setRemoteHost(host)) reportRefusal();
}
int32_t FastSock::RemotePort() const {
    return port_->RemotePort();
}
bool FastSock::setRemotePort(int32_t port) {
    return port_->setRemotePort(port);
}
int32_t FastSock::LocalPort() const {
    return port_->LocalPort();
}
bool FastSock::setLocalPort(int32_t port) {
    return port_->setLocalPort(port);
}
int32_t FastSock::SSLStartMode() const {
    return port_->SSLStartMode();
}
bool FastSock::setSSLStartMode(int32_t mode) {
    return port_->setSSLStartMode(mode);
}
int32_t FastSock::FirewallType() const {
    return port_->FirewallType();
}
bool FastSock::setFirewallType(int32_t type) {
    return port_->setFirewallType(type);
}
int32_t FastSock::FirewallPort() const {
    return port_->FirewallPort();
}
bool FastSock::setFirewallPort(int32_t port) {
    return port_->setFirewallPort(port);
}
QString FastSock::FirewallHost() const {
    return port_->FirewallHost();
}
void FastSock::setFirewallHost(const QString& host) {
    port_->setFirewallHost(host);
}
QString FastSock::FirewallUser() const {
    return port_->FirewallUser();
}
void FastSock::setFirewallUser(const QString& user) {
    port_->setFirewallUser(user);
}
QString FastSock::FirewallPassword() const {
    return port_->FirewallPassword();
}
void FastSock::setFirewallPassword(const QString& password) {
    port_->setFirewallPassword(password);
}
int32_t FastSock::BytesSent() const {
    return port_->BytesSent();
}
QString FastSock::LocalHost() const {
    return port_->LocalHost();
}

void FastSock::DataToSend(const QByteArray& Value) {
    // Blocks go out whole and in the order their sends began: a send made while an earlier one waits for
    // the socket only queues its block behind it.
    outgoing_.push_back(Value);
    if (sending_) return;
    sending_ = true;
    QPointer<FastSock> self(this);
    while (!outgoing_.empty()) {
        QByteArray& pending = outgoing_.front();
        if (port_->setDataToSendB(pending)) {
            outgoing_.pop_front();
            continue;
        }
        if (port_->LastErrorCode() != kit::IPPortS::ErrWouldBlock) {
            outgoing_.pop_front();
            continue;
        }
        const int taken = port_->BytesSent();
        if (taken > 0) pending.remove(0, taken);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!self) return;
    }
    sending_ = false;
}

QByteArray FastSock::GetMessage() {
    if (queue_.empty()) return QByteArray();
    QByteArray line = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= line.size();
    if (port_->ReceivePaused() && queuedBytes_ <= MaxQueuedBytes / 2) port_->setReceivePaused(false);
    return line;
}

void FastSock::onKitConnected(int statusCode, const QString& description) {
    port_->setEOL(QByteArrayLiteral("\n"));
    int16_t code = int16_t(statusCode);
    QPointer<FastSock> self(this);
    emit Connected(code);
    if (self && statusCode > 0) {
        QString text = description;
        emit FailedToConnect(text);
    }
}

void FastSock::onKitDisconnected(int statusCode, const QString&) {
    int16_t code = int16_t(statusCode);
    emit Disconnected(code);
}

void FastSock::onKitDataIn() {
    queue_.push_back(port_->DataInTextB());
    queuedBytes_ += queue_.back().size();
    if (queuedBytes_ >= MaxQueuedBytes && !port_->ReceivePaused()) {
        port_->setReceivePaused(true);
        // A full queue is announced at once rather than at the next tick, so the host drains it at its own pace.
        if (!announcePosted_) {
            announcePosted_ = true;
            QMetaObject::invokeMethod(this, &FastSock::announce, Qt::QueuedConnection);
        }
    }
}

void FastSock::onKitAuthentication(const QByteArray& encoded, const QString& subject, const QString& issuer,
                                   const QString& status, bool& accept) {
    QString e = QString::fromLatin1(encoded);
    QString s = subject;
    QString i = issuer;
    QString st = status;
    emit Authentication(e, s, i, st, accept);
}

void FastSock::onKitConnectionStatus(const QString& event, int statusCode, const QString& description) {
    QString e = event;
    int16_t code = int16_t(statusCode);
    QString d = description;
    emit ConnectionStatus(e, code, d);
}

void FastSock::onTick() {
    // The announcement runs from the event queue, not inside the tick: a timer does not fire again while its
    // own handler runs, so a box opened by a line handler would otherwise stop every further line.
    if (queue_.empty() || announcePosted_) return;
    announcePosted_ = true;
    QMetaObject::invokeMethod(this, &FastSock::announce, Qt::QueuedConnection);
}

void FastSock::announce() {
    announcePosted_ = false;
    if (queue_.empty()) return;
    int32_t n = int32_t(queue_.size());
    emit WaitingMessage(n);
}

void registerHexwireControls() {
    platform::registerControlClass(QStringLiteral("VarnelHexwire.FastSock"),
                                   [](QObject* parent) -> QObject* { return new FastSock(parent); });
}
