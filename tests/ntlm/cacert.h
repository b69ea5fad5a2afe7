#pragma once
// A certificate issued by a certifying authority of the test's own, which nobody trusts.

#include "tests/support/cert.h"

namespace zztest {

// A new CA (self-signed, CN=caName) and a server certificate for commonName signed by it. The CA's
// certificate goes to ca when given.
CertPair makeCaSignedCert(const QString& commonName, const QString& caName, CertPair* ca = nullptr);

} // namespace zztest
