#pragma once
// A fresh self-signed certificate and key for a TLS test server.

#include <QSslCertificate>
#include <QSslKey>

namespace hexwiretest {

struct TestCert {
    QSslCertificate cert;
    QSslKey key;
};

TestCert makeSelfSigned(const QByteArray& commonName);

} // namespace hexwiretest
