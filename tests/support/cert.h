#pragma once
// Self-signed certificates made for a test, with OpenSSL.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace zztest {

struct CertOptions {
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

// A new RSA-2048 key and a self-signed certificate for it; null on failure.
CertPair makeSelfSignedCert(const CertOptions& options = {});

} // namespace zztest
