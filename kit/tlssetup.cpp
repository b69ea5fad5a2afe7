/*
 * Keeps named settings in a map and applies them to a socket's TLS configuration. Config fills the
 * map that Prepare reads, so set values before Prepare, and call Prepare before the handshake.
 * StatusText then reports what was negotiated.
 */
#include "kit/tlssetup.h"

#include "kit/certmgr.h"

#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

namespace kit::tls {

QString Config(Settings& s, const QString& text) {
    // Only the first equals sign splits: "A=b=c" stores "b=c" under "a".
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? text : text.left(eq)).trimmed().toLower();
    if (eq >= 0) s.config.insert(name, text.mid(eq + 1).trimmed());
    return s.config.value(name);
}

void Prepare(QSslSocket* socket, const Settings& s) {
    QSslConfiguration c = socket->sslConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    bool ok = false;
    const int strength = s.config.value(QStringLiteral("sslcipherstrength")).toInt(&ok);
    // An unset or non-numeric strength leaves the cipher list alone; 128 selects ciphers using 128
    // bits or more.
    if (ok && strength > 0) {
        QList<QSslCipher> strong;
        for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers())
            if (cipher.usedBits() >= strength) strong << cipher;
        if (!strong.isEmpty()) c.setCiphers(strong);
    }
    QSslCertificate cert;
    QSslKey key;
    if (!s.subject.isEmpty() && CertMgr::Find(s.store, s.storeType, s.subject, &cert, &key)) {
        c.setLocalCertificate(cert);
        c.setPrivateKey(key);
    }
    // c is a copy, so nothing above reaches the socket until this call.
    socket->setSslConfiguration(c);
}

QString StatusText(const QSslSocket* socket) {
    const QSslCipher cipher = socket->sessionCipher();
    QString protocol;
    switch (socket->sessionProtocol()) {
    case QSsl::TlsV1_2: protocol = QStringLiteral("TLSv1.2"); break;
    case QSsl::TlsV1_3: protocol = QStringLiteral("TLSv1.3"); break;
    // Other protocols take the name the cipher itself carries.
    default: protocol = cipher.protocolString(); break;
    }
    return QStringLiteral("Protocol: %1 Cipher: %2 Cipher strength: %3")
        .arg(protocol, cipher.name())
        .arg(cipher.usedBits());
}

} // namespace kit::tls
