#pragma once
// Hand-written proxy handshakes for test clients, so the proxies are checked independently of Qt's own
// proxy support (and SOCKS4, which Qt lacks). Each works on a socket already connected to the proxy and asks
// for a tunnel to 127.0.0.1:targetPort; each is bounded by timeoutMs and pumps events while it waits.

#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace zztest {

bool socks4Connect(QTcpSocket* proxy, quint16 targetPort, const QByteArray& userId, int timeoutMs,
                   QString* error = nullptr);
// user empty: no authentication offered; else only user/password (method 2) is offered.
bool socks5Connect(QTcpSocket* proxy, quint16 targetPort, const QByteArray& user, const QByteArray& password,
                   int timeoutMs, QString* error = nullptr);
// HTTP CONNECT, with Basic proxy authorisation when user is not empty. The status code goes to *status.
bool httpConnect(QTcpSocket* proxy, quint16 targetPort, const QByteArray& user, const QByteArray& password,
                 int timeoutMs, QString* error = nullptr, int* status = nullptr);

} // namespace zztest
