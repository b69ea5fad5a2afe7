/*
 * Keeps self-made certificates as PEM files, certificate and private key together, and reads them
 * back. Listing and lookup both go through entries(), which loads the folder anew on each call,
 * and readKey(), which decides whether a file's key counts. Creation builds and signs in memory
 * with OpenSSL and writes the file last, so a failure before that leaves none behind. The
 * instance's methods record failures in LastError*; the static Find just returns false.
 */
#include "kit/certmgr.h"

#include "platform/lazylibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

constexpr int ErrStore = 25100;
constexpr int ErrCreate = 25101;
constexpr int ErrInvalid = 25038;

// libcrypto is loaded when a certificate is first made, not at start.
#define CRYPTO(fn) ZZ_LAZY_CALL("libcrypto.so.3", fn)

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { CRYPTO(EVP_PKEY_free)(p); }
};
struct CertFree {
    void operator()(X509* p) const { CRYPTO(X509_free)(p); }
};
struct BioFree {
    void operator()(BIO* p) const { CRYPTO(BIO_free_all)(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// The name becomes a folder in StoreFolder, which checks nothing itself, so slashes and dots must
// be stopped here. isLetterOrNumber accepts letters of other scripts too; the bound of 128 narrows
// it to ASCII.
bool validStoreName(const QString& store) {
    if (store.isEmpty() || store.size() > 64) return false;
    for (QChar c : store)
        if (!(c.isLetterOrNumber() && c.unicode() < 128)) return false;
    return true;
}

// Find compares this text exactly, so another separator would stop known subjects from matching.
// An attribute with two values gives two parts, as in "OU=a, OU=b".
QString dn(const QSslCertificate& cert, bool issuer) {
    QStringList parts;
    const QList<QByteArray> attrs = issuer ? cert.issuerInfoAttributes() : cert.subjectInfoAttributes();
    for (const QByteArray& attr : attrs) {
        const QStringList values = issuer ? cert.issuerInfo(attr) : cert.subjectInfo(attr);
        for (const QString& v : values)
            parts << QString::fromLatin1(attr) + QLatin1Char('=') + v;
    }
    return parts.join(QStringLiteral(", "));
}

QByteArray bioBytes(BIO* b) {
    char* data = nullptr;
    // Does the work of the BIO_get_mem_data macro through a function CRYPTO can load. data points
    // into the BIO's own buffer, so the bytes are copied before the BIO is freed.
    const long n = CRYPTO(BIO_ctrl)(b, BIO_CTRL_INFO, 0, &data);
    return n > 0 ? QByteArray(data, n) : QByteArray();
}

// The key, read only from a file the user alone may read.
QSslKey readKey(const QString& path, const QByteArray& pem) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // Group and others may have no right to the file: 0600 & 077 is 0, while 0640 & 077 leaves 040
    // and the key is refused. Such a certificate is still listed, but without a private key, and
    // Find passes over it.
    if (::stat(native.constData(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077)) return QSslKey();
    for (QSsl::KeyAlgorithm alg : {QSsl::Ec, QSsl::Rsa}) {
        QSslKey k(pem, alg, QSsl::Pem, QSsl::PrivateKey);
        if (!k.isNull()) return k;
    }
    return QSslKey();
}

struct Entry {
    QString path;
    QByteArray pem;
    QSslCertificate cert;
};

// A missing folder gives an empty list; files that can't be opened or hold no certificate are
// skipped. The order is by file name, so for files named after a fingerprint it says nothing about
// age.
QList<Entry> entries(const QString& folder) {
    QList<Entry> out;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.pem")}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        QFile f(dir.filePath(n));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray pem = f.read(256 * 1024);
        const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
        if (certs.isEmpty()) continue;
        out.append({f.fileName(), pem, certs.first()});
    }
    return out;
}

} // namespace

CertMgr::CertMgr(QObject* parent) : QObject(parent) {}

bool CertMgr::fail(int code, const QString& text) {
    lastErrorCode_ = code;
    lastErrorText_ = QStringLiteral("[%1] %2").arg(code).arg(text);
    return false;
}

bool CertMgr::setCertStoreType(int type) {
    if (type != 0) return fail(ErrInvalid, QStringLiteral("Only the current user's stores are available"));
    storeType_ = type;
    return true;
}

QString CertMgr::StoreFolder(const QString& store) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/VarnelIRC/certs/") +
           store;
}

QString CertMgr::SubjectText(const QSslCertificate& cert) {
    return dn(cert, false);
}

QString CertMgr::IssuerText(const QSslCertificate& cert) {
    return dn(cert, true);
}

bool CertMgr::ListStoreCertificates() {
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    if (storeType_ != 0 || !validStoreName(store_)) return fail(ErrStore, QStringLiteral("No such certificate store"));
    // The list is complete before the first signal, so a handler that makes a certificate or
    // changes the store does not alter this run.
    for (const Entry& e : entries(StoreFolder(store_))) {
        const bool hasKey = !readKey(e.path, e.pem).isNull();
        emit CertList(e.cert.toPem(), dn(e.cert, false), dn(e.cert, true), QString::fromLatin1(e.cert.serialNumber()),
                      hasKey);
    }
    return true;
}

bool CertMgr::Find(const QString& store, int storeType, const QString& Subject, QSslCertificate* cert, QSslKey* key) {
    if (storeType != 0 || !validStoreName(store) || Subject.isEmpty()) return false;
    for (const Entry& e : entries(StoreFolder(store))) {
        if (dn(e.cert, false) != Subject) continue;
        const QSslKey k = readKey(e.path, e.pem);
        // A later file with the same subject may still have a usable key, so the search goes on.
        // cert and key are written only on success, and either may be null.
        if (k.isNull()) continue;
        if (cert) *cert = e.cert;
        if (key) *key = k;
        return true;
    }
    return false;
}

bool CertMgr::CreateCertificate(const QString& CertSubject, qint64 SerialNumber) {
    lastErrorCode_ = 0;
    lastErrorText_.clear();
    if (storeType_ != 0 || !validStoreName(store_)) return fail(ErrStore, QStringLiteral("No such certificate store"));
    Pkey pkey(CRYPTO(EVP_PKEY_Q_keygen)(nullptr, nullptr, "EC", "P-256"));
    if (!pkey) return fail(ErrCreate, QStringLiteral("The key could not be made"));
    Cert x(CRYPTO(X509_new)());
    if (!x) return fail(ErrCreate, QStringLiteral("The certificate could not be made"));
    // The field counts from zero: 2 stands for X.509 version 3.
    CRYPTO(X509_set_version)(x.get(), 2);
    CRYPTO(ASN1_INTEGER_set_int64)(CRYPTO(X509_get_serialNumber)(x.get()), SerialNumber < 0 ? 0 : SerialNumber);
    // Offsets in seconds from now. Starting a day back keeps the certificate valid for a peer
    // whose clock runs up to 24 hours behind.
    CRYPTO(X509_gmtime_adj)(CRYPTO(X509_getm_notBefore)(x.get()), -24L * 3600);
    CRYPTO(X509_gmtime_adj)(CRYPTO(X509_getm_notAfter)(x.get()), 10L * 365 * 24 * 3600);
    CRYPTO(X509_set_pubkey)(x.get(), pkey.get());
    X509_NAME* name = CRYPTO(X509_get_subject_name)(x.get());
    int added = 0;
    // A comma ends a pair even inside a value: "O=Red, Blue" gives O=Red, and " Blue" is skipped
    // for having no equals sign. An unknown attribute or an empty value fails the whole call.
    for (const QString& part : CertSubject.split(QLatin1Char(','))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QByteArray attr = part.left(eq).trimmed().toLatin1();
        const QByteArray value = part.mid(eq + 1).trimmed().toUtf8();
        if (value.isEmpty() ||
            !CRYPTO(X509_NAME_add_entry_by_txt)(name, attr.constData(), MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(value.constData()), int(value.size()),
                                        -1, 0))
            return fail(ErrInvalid, QStringLiteral("Invalid certificate subject"));
        ++added;
    }
    if (added == 0) return fail(ErrInvalid, QStringLiteral("Invalid certificate subject"));
    // An issuer equal to the subject makes it self-signed. All fields must be set before
    // X509_sign, whose signature covers them.
    CRYPTO(X509_set_issuer_name)(x.get(), name);
    if (!CRYPTO(X509_sign)(x.get(), pkey.get(), CRYPTO(EVP_sha256)())) return fail(ErrCreate, QStringLiteral("Signing failed"));

    Bio mem(CRYPTO(BIO_new)(CRYPTO(BIO_s_mem)()));
    if (!mem || !CRYPTO(PEM_write_bio_X509)(mem.get(), x.get()) ||
        !CRYPTO(PEM_write_bio_PrivateKey)(mem.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return fail(ErrCreate, QStringLiteral("The certificate could not be written"));
    const QByteArray pem = bioBytes(mem.get());

    const QString folder = StoreFolder(store_);
    // mkpath leaves the rights to the umask, so the chmod after it narrows the folder, even one
    // that existed before.
    if (!QDir().mkpath(folder)) return fail(ErrStore, QStringLiteral("The store folder cannot be made"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QList<QSslCertificate> made = QSslCertificate::fromData(pem, QSsl::Pem);
    const QByteArray fp = made.isEmpty() ? QCryptographicHash::hash(pem, QCryptographicHash::Sha256).toHex()
                                         : made.first().digest(QCryptographicHash::Sha256).toHex();
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(fp.left(32)) + QStringLiteral(".pem");
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL turns an existing file into an error instead of overwriting its key, and 0600 holds
    // from the moment of creation.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(ErrStore, QStringLiteral("The certificate file cannot be written"));
    qsizetype done = 0;
    // write may take only part of the data. A file left short is removed below, or entries() could
    // later meet a certificate without its key.
    while (done < pem.size()) {
        const ssize_t n = ::write(fd, pem.constData() + done, size_t(pem.size() - done));
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    if (done != pem.size()) {
        QFile::remove(path);
        return fail(ErrStore, QStringLiteral("The certificate file cannot be written"));
    }
    return true;
}

} // namespace kit
