/*
 * Every line that arrives goes to query, which strips a trailing CR, has Answer compare the port
 * pair with the chat socket's, and disconnects whatever the outcome.
 */
#include "zuriziziz/direct/identsrv.h"

#include "hexwire/fastsock.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

#include <QRegularExpression>

IdentServer::IdentServer(QObject* parent) : kit::IPDaemonS(parent) {
    setSSLStartMode(SslNone);
    setSSLAuthenticateClients(false);
    setMaxLineLength(MaxQueryLength);
    connect(this, &kit::IPDaemonS::Connected, this,
            [this](int id, int code, const QString&) { connected(id, code); });
    connect(this, &kit::IPDaemonS::DataIn, this, &IdentServer::query);
}

void IdentServer::connected(int ConnectionId, int StatusCode) {
    // With LF alone as the line end, queries ending in CR LF or in a bare LF both arrive whole;
    // query removes the CR left over.
    if (StatusCode == 0) setEOL(ConnectionId, "\n");
}

QByteArray IdentServer::Answer(const QByteArray& Query, const IRCChat* Chat) {
    static const QRegularExpression pair(QStringLiteral("^\\s*(\\d{1,5})\\s*,\\s*(\\d{1,5})\\s*$"));
    const auto m = pair.match(QString::fromLatin1(Query));
    FastSock* sock = Chat ? Chat->socket() : nullptr;
    const int ours = sock ? sock->LocalPort() : 0;
    // The ours > 0 test comes before RemotePort because sock may be null, and it keeps "0,0" from
    // matching. With local port 50123 and remote port 6667, "50123, 6667" matches and "6667,
    // 50123" does not.
    const bool chatPair = m.hasMatch() && ours > 0 && m.captured(1).toInt() == ours &&
                          m.captured(2).toInt() == sock->RemotePort();
    if (!chatPair) return Query + " : ERROR : NO-USER\r\n";
    return Query + " : USERID : WINDOWS : " + Chat->UserID().toUtf8() + "\r\n";
}

void IdentServer::query(int ConnectionId, const QByteArray& Text, bool EOL) {
    if (!EOL) {
        // Cut at the limit (or a last piece without a line end): no answer.
        Disconnect(ConnectionId);
        return;
    }
    QByteArray q = Text;
    if (q.endsWith('\r')) q.chop(1);
    setDataToSendB(ConnectionId, Answer(q, zz::services::frmMain().IRCChat()));
    Disconnect(ConnectionId);
}
