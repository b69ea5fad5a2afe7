/*
 * Builds a throwaway two-level RSA chain in memory with OpenSSL and hands it over as PEM text and
 * Qt objects. makeCaSignedCert makes a key for the CA and one for the server, signs the CA
 * certificate with its own key and the server certificate with the CA's, and converts both through
 * toPair before the OpenSSL objects are freed.
 */
#include "tests/ntlm/cacert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace zztest {

namespace {

// The caller owns the key. It stays null when the context cannot be set up.
EVP_PKEY* newKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

X509* newCert(EVP_PKEY* key, const QString& cn, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    X509* x = X509_new();
    // The X.509 version field counts from zero, so 2 means version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 30 * 86400L);
    X509_set_pubkey(x, key);
    const QByteArray name = cn.toUtf8();
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name.constData()), -1, -1, 0);
    // The subject has to be filled in by now, because a self-signed certificate copies it as its
    // issuer.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(x));
    X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256());
    return x;
}

CertPair toPair(X509* x, EVP_PKEY* key) {
    CertPair out;
    BIO* cb = BIO_new(BIO_s_mem());
    BIO* kb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, x);
    PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(cb, &data);
    // data points into the BIO's own buffer, so the bytes are copied out before BIO_free.
    out.certPem = QByteArray(data, int(n));
    n = BIO_get_mem_data(kb, &data);
    out.keyPem = QByteArray(data, int(n));
    BIO_free(cb);
    BIO_free(kb);
    out.cert = QSslCertificate(out.certPem, QSsl::Pem);
    out.key = QSslKey(out.keyPem, QSsl::Rsa, QSsl::Pem);
    return out;
}

} // namespace

CertPair makeCaSignedCert(const QString& commonName, const QString& caName, CertPair* ca) {
    EVP_PKEY* caKey = newKey();
    EVP_PKEY* key = newKey();
    CertPair out;
    if (caKey && key) {
        X509* caCert = newCert(caKey, caName, 1, nullptr, nullptr);
        X509* cert = newCert(key, commonName, 2, caCert, caKey);
        out = toPair(cert, key);
        if (ca) *ca = toPair(caCert, caKey);
        X509_free(cert);
        X509_free(caCert);
    }
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return out;
}

} // namespace zztest
