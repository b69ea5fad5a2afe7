/*
 * Drives one IRC connection for a test, with calls that block by running the event loop in
 * waitFor. connectTo builds a fresh socket, passes the proxy and TLS stages, and only then
 * connects onReadyRead, which stores incoming lines in log_. registerAs, join and the expect
 * functions look for their answers in that log, from its cursor on, so the order of waits matters.
 * Failures of connectTo, registerAs and join leave their reason in error_.
 */
#include "tests/support/rawircclient.h"

#include "tests/support/proxyhandshake.h"
#include "tests/support/testenv.h"

#include <QDeadlineTimer>

namespace zztest {

RawIrcClient::RawIrcClient(QObject* parent) : QObject(parent) {}

RawIrcClient::~RawIrcClient() {
    // Signals are cut first, so that abort() cannot call back into an object being destroyed.
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

bool RawIrcClient::connectTo(quint16 port, bool tls, int timeoutMs) {
    return connectTo(port, tls, Proxy{}, timeoutMs);
}

bool RawIrcClient::connectTo(quint16 port, bool tls, const Proxy& proxy, int timeoutMs) {
    // One deadline covers all stages: if TCP takes 1200 of 5000 ms, proxy and TLS share the other
    // 3800.
    QDeadlineTimer deadline(timeoutMs);
    error_.clear();
    // deleteLater because this call may come from a slot the old socket is still running. Half a
    // line left in pending_ would be glued to the new connection's first line; log_ and nick_ are
    // kept.
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    pending_.clear();
    socket_ = new QSslSocket(this);
    socket_->setPeerVerifyMode(QSslSocket::VerifyNone);
    if (!clientCert_.isNull()) {
        socket_->setLocalCertificate(clientCert_.cert);
        socket_->setPrivateKey(clientCert_.key);
    }
    // With a handshake of our own, Qt must not tunnel as well, so qtProxy_ counts only for
    // Proxy::None.
    socket_->setProxy(proxy.kind == Proxy::None ? qtProxy_ : QNetworkProxy(QNetworkProxy::NoProxy));
    QSslSocket* s = socket_;
    auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    // An empty text stands for the socket's own error, which is read before abort().
    auto failed = [&](const QString& what) {
        error_ = what.isEmpty() ? s->errorString() : what;
        s->abort();
        return false;
    };

    const bool direct = proxy.kind == Proxy::None;
    const quint16 first = direct ? port : proxy.port;
    // A proxy has to be spoken to in plain text first; TLS through it starts after its handshake.
    if (tls && direct)
        s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), first);
    else
        s->connectToHost(QHostAddress::LocalHost, first);
    // UnconnectedState ends the wait too, so a refused connection fails at once with the socket's
    // error instead of as a timeout.
    const bool up = waitFor(
        [&] {
            return s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::UnconnectedState;
        },
        remaining());
    if (!up || s->state() != QAbstractSocket::ConnectedState)
        return failed(up ? QString() : QStringLiteral("connection timed out"));

    QString why;
    bool ok = true;
    switch (proxy.kind) {
    case Proxy::None:
        break;
    case Proxy::Socks4:
        ok = socks4Connect(s, port, proxy.user, remaining(), &why);
        break;
    case Proxy::Socks5:
        ok = socks5Connect(s, port, proxy.user, proxy.password, remaining(), &why);
        break;
    case Proxy::Http:
        ok = httpConnect(s, port, proxy.user, proxy.password, remaining(), &why);
        break;
    }
    if (!ok) return failed(why);
    if (tls && !direct) s->startClientEncryption();
    if (tls && !waitFor([&] { return s->isEncrypted() || s->state() != QAbstractSocket::ConnectedState; }, remaining()))
        return failed(QStringLiteral("TLS handshake timed out"));
    if (tls && !s->isEncrypted()) return failed(QString());

    // Connected this late so that proxy replies are not taken for IRC lines. Bytes that came
    // before this have had their readyRead, hence the direct call.
    connect(s, &QIODevice::readyRead, this, &RawIrcClient::onReadyRead);
    if (s->bytesAvailable() > 0) onReadyRead();
    return true;
}

void RawIrcClient::onReadyRead() {
    if (!socket_) return;
    const QList<QByteArray> got = splitLines(pending_, socket_->readAll());
    for (const QByteArray& line : got) {
        log_.append(line);
        // "PING :abc" is answered with "PONG :abc". The line is logged first, so a slot of
        // lineReceived finds it in the log.
        if (line.startsWith("PING ")) send("PONG " + line.mid(5));
        emit lineReceived(line);
    }
}

bool RawIrcClient::registerAs(const QByteArray& nick, const QByteArray& user, const QByteArray& realName,
                              const QByteArray& password, int timeoutMs) {
    // The server takes a password only before registration completes, so PASS goes first.
    if (!password.isEmpty()) send("PASS " + password);
    send("NICK " + nick);
    send("USER " + (user.isEmpty() ? nick : user) + " 0 * :" + (realName.isEmpty() ? nick : realName));
    // 001, or a reply that ends the attempt.
    const std::optional<QByteArray> got =
        waitForLine(regex(QStringLiteral("^(:\\S+ (001|432|433|436|437|464|465) |ERROR )")), timeoutMs);
    if (!got) {
        error_ = QStringLiteral("no welcome within %1 ms").arg(timeoutMs);
        return false;
    }
    // ":srv 001 bob :Welcome" gives "001" as word 1 and "bob" as word 2; a line starting with
    // ERROR has no "001" there and fails.
    const QList<QByteArray> words = got->split(' ');
    if (words.value(1) != "001") {
        error_ = QString::fromLatin1(*got);
        return false;
    }
    nick_ = words.value(2);
    return true;
}

bool RawIrcClient::join(const QByteArray& channel, int timeoutMs) {
    send("JOIN " + channel);
    // Escaped for names such as "#c++". The pattern ignores case, as the server may spell the
    // channel differently, and its end keeps "#a" from matching "#ab".
    const QString ch = QRegularExpression::escape(QString::fromLatin1(channel));
    const std::optional<QByteArray> got = waitForLine(
        regex(QStringLiteral("^:\\S+ (366|403|405|471|473|474|475|477) \\S+ (?i:%1)( |$)").arg(ch)), timeoutMs);
    if (!got) {
        error_ = QStringLiteral("no end of names for %1 within %2 ms").arg(QString::fromLatin1(channel)).arg(timeoutMs);
        return false;
    }
    if (got->split(' ').value(1) != "366") {
        error_ = QString::fromLatin1(*got);
        return false;
    }
    return true;
}

void RawIrcClient::send(const QByteArray& line) {
    sendRaw(line + "\r\n");
}

// Without a connection the bytes are dropped silently; the caller notices when the wait for an
// answer runs out.
void RawIrcClient::sendRaw(const QByteArray& bytes) {
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) socket_->write(bytes);
}

// flush() hands the line to the system without waiting for the event loop. The socket stays open
// until the server closes it, which waitForDisconnect can await.
void RawIrcClient::quit(const QByteArray& reason) {
    send("QUIT :" + reason);
    if (socket_) socket_->flush();
}

void RawIrcClient::abort() {
    if (socket_) socket_->abort();
}

bool RawIrcClient::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

bool RawIrcClient::waitForDisconnect(int timeoutMs) {
    return waitFor([&] { return !isConnected(); }, timeoutMs);
}

std::optional<QByteArray> RawIrcClient::waitForLine(const LineMatch& m, int timeoutMs) {
    return waitForLogLine(log_, m, timeoutMs);
}

::testing::AssertionResult RawIrcClient::expectLine(const LineMatch& m, int timeoutMs, QByteArray* matched) {
    const std::optional<QByteArray> got = waitForLine(m, timeoutMs);
    if (got) {
        if (matched) *matched = *got;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << qPrintable(
               log_.failureText(m, timeoutMs, QStringLiteral("the server (to %1)").arg(QString::fromLatin1(nick_))));
}

::testing::AssertionResult RawIrcClient::expectNoLine(const LineMatch& m, int ms) {
    // Never true, so the full time is spent while the event loop takes in lines. Lines already
    // logged past the cursor count as well.
    waitFor([] { return false; }, ms);
    const int i = log_.find(m, log_.cursor());
    if (i < 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "received " << qPrintable(m.describe()) << ": "
                                         << log_.lines()[i].constData();
}

} // namespace zztest
