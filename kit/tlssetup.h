#pragma once
// What the kit's two TLS sockets share: the certificate they present, the protocols and ciphers
// they allow, their "Config" settings and the status text after a handshake.

#include <QMap>
#include <QString>

class QSslSocket;

namespace kit::tls {

struct Settings {
    QString store = QStringLiteral("MY");
    int storeType = 0;
    QString subject;
    // Config values by lower-case name.
    QMap<QString, QString> config;
};

// "Name=value" sets a value and returns it; "Name" alone reads it.
QString Config(Settings& s, const QString& text);
// TLS 1.2 or newer, ciphers of at least the configured strength, and the store's certificate
// named by the subject (none when it is not in the store: the handshake decides).
void Prepare(QSslSocket* socket, const Settings& s);
// "Protocol: TLSv1.3 Cipher: <name> Cipher strength: <bits>" for an encrypted socket.
QString StatusText(const QSslSocket* socket);

} // namespace kit::tls
