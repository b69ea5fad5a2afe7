/*
 * Makes self-signed certificates for tests with OpenSSL. A fresh RSA or P-256 key signs a
 * certificate that carries its own public half, and both go through PEM text into Qt's certificate
 * and key classes. The smart pointer aliases free the OpenSSL objects at each early return, and a
 * failure returns before the pair is filled in. writeFiles stores the same PEM text for code that
 * loads from paths.
 */
#include "tests/support/cert.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace zztest {

namespace {

template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// BIO_get_mem_data only lends the BIO's own buffer, so the bytes are copied while the BIO still
// exists.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(len));
}

// The certificate is both issuer and subject in the context because it signs itself. X509_add_ext
// stores a copy, so ext is freed here whether or not adding worked.
bool addExt(X509* x, int nid, const QByteArray& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext) return false;
    const bool ok = X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

} // namespace

CertPair makeSelfSignedCert(const CertOptions& o) {
    CertPair out;
    const bool rsa = o.key == CertOptions::Key::Rsa2048;
    PKeyCtx ctx(EVP_PKEY_CTX_new_id(rsa ? EVP_PKEY_RSA : EVP_PKEY_EC, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return out;
    if (rsa ? EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1
            : EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) != 1 ||
                  EVP_PKEY_CTX_set_ec_param_enc(ctx.get(), OPENSSL_EC_NAMED_CURVE) != 1)
        return out;
    if (EVP_PKEY_keygen(ctx.get(), &raw) != 1) return out;
    PKey key(raw);

    X509Ptr x(X509_new());
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(x.get(), 2);
    long serial = o.serial;
    if (serial == 0) {
        unsigned char b[4];
        RAND_bytes(b, sizeof b);
        // The mask keeps 23 bits and the added 1 rules out zero: bytes ff ff ff give 0x7fffff + 1
        // = 8388608, the largest serial.
        serial = 1 + long((b[0] << 16 | b[1] << 8 | b[2]) & 0x7fffff);
    }
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), long(o.validFromDays) * 86400L);
    // The end counts from the start day, not from now: from -1 with 30 days of validity ends 29
    // days ahead.
    X509_gmtime_adj(X509_getm_notAfter(x.get()), long(o.validFromDays + o.validDays) * 86400L);
    X509_set_pubkey(x.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x.get());
    if (!o.organization.isEmpty())
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(o.organization.toUtf8().constData()), -1, -1,
                                   0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(o.commonName.toUtf8().constData()), -1, -1, 0);
    // Copies the name, so it must follow the entries added above.
    X509_set_issuer_name(x.get(), name);
    // Entries use OpenSSL's own notation, such as DNS:localhost.
    if (!o.altNames.isEmpty() && !addExt(x.get(), NID_subject_alt_name, o.altNames.join(QLatin1Char(',')).toLatin1()))
        return out;
    // The signature covers the fields set so far, so signing comes last; success returns the
    // signature's length.
    if (X509_sign(x.get(), key.get(), EVP_sha256()) <= 0) return out;

    BioPtr kb(BIO_new(BIO_s_mem()));
    BioPtr cb(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(cb.get(), x.get()) != 1)
        return out;
    out.keyPem = bioBytes(kb.get());
    out.certPem = bioBytes(cb.get());
    out.cert = QSslCertificate(out.certPem, QSsl::Pem);
    out.key = QSslKey(out.keyPem, rsa ? QSsl::Rsa : QSsl::Ec, QSsl::Pem);
    if (out.cert.isNull() || out.key.isNull()) return CertPair();
    return out;
}

bool CertPair::writeFiles(const QString& certPath, const QString& keyPath) const {
    for (const auto& [path, data] : {std::pair{certPath, certPem}, std::pair{keyPath, keyPem}}) {
        QFile f(path);
        // A short write counts as failure, and a failed certificate leaves the key unwritten.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) return false;
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    }
    return true;
}

} // namespace zztest
