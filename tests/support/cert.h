#pragma once
// Self-signed certificates made for a test, with OpenSSL.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace zztest {

struct CertOptions {
    // EC keys take a millisecond to make; an RSA-2048 key takes about 0.4 s (and varies).
    enum class Key { EcP256, Rsa2048 };
    Key key = Key::EcP256;
    QString commonName = QStringLiteral("127.0.0.1");
    QString organization;                                                                     // O=, when not empty
    QStringList altNames = {QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")}; // empty: no SAN
    int validFromDays = 0; // days from now; negative: in the past
    int validDays = 30;    // from validFrom; with a negative validFromDays this gives an expired certificate
    long serial = 0;       // 0: a random serial
};

struct CertPair {
    CertPair() {}
    QByteArray certPem;
    QByteArray keyPem; // unencrypted PKCS#8
    QSslCertificate cert;
    QSslKey key;
    bool isNull() const { return certPem.isEmpty(); }
    // Writes the PEM files (the key with mode 0644 so a server that drops to nobody after reading still can).
    bool writeFiles(const QString& certPath, const QString& keyPath) const;
};

// A new key and a self-signed certificate for it (SHA-256); null on failure.
CertPair makeSelfSignedCert(const CertOptions& options = {});

} // namespace zztest
