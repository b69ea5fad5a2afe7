#pragma once
// The certificate store of the current user: self-made certificates with their private keys, one
// file each in the program's data folder ($XDG_DATA_HOME/VarnelIRC/certs/<store>/), folder 0700,
// files 0600. A file is named after the certificate's fingerprint, never after its subject, so no
// peer-chosen name ever becomes part of a path.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace kit {

class CertMgr : public QObject {
    Q_OBJECT
public:
    explicit CertMgr(QObject* parent = nullptr);

    QString CertStore() const { return store_; }
    void setCertStore(const QString& store) { store_ = store; }
    QString CertStorePassword() const { return password_; }
    void setCertStorePassword(const QString& password) { password_ = password; }
    // 0: the current user's stores; any other type is refused.
    int CertStoreType() const { return storeType_; }
    bool setCertStoreType(int type);
    QString CertSubject() const { return subject_; }
    void setCertSubject(const QString& subject) { subject_ = subject; }

    // Raises CertList once per certificate of the store before it returns; false when the store
    // cannot be read (an absent store lists nothing and succeeds).
    bool ListStoreCertificates();
    // A self-signed certificate with a new private key, kept in the store. Subject: "CN=name" or
    // several "attribute=value" pairs separated by commas.
    bool CreateCertificate(const QString& CertSubject, qint64 SerialNumber);

    int LastErrorCode() const { return lastErrorCode_; }
    QString LastErrorDescription() const { return lastErrorText_; }

    // The store's folder.
    static QString StoreFolder(const QString& store);
    // The first certificate of the store whose subject is exactly Subject, with its key.
    static bool Find(const QString& store, int storeType, const QString& Subject, QSslCertificate* cert,
                     QSslKey* key);
    // "CN=..., O=...", the attributes in the certificate's order.
    static QString SubjectText(const QSslCertificate& cert);
    static QString IssuerText(const QSslCertificate& cert);

signals:
    void CertList(const QByteArray& CertEncoded, const QString& CertSubject, const QString& CertIssuer,
                  const QString& CertSerialNumber, bool HasPrivateKey);

private:
    bool fail(int code, const QString& text);

    QString store_ = QStringLiteral("MY");
    QString password_;
    int storeType_ = 0;
    QString subject_;
    int lastErrorCode_ = 0;
    QString lastErrorText_;
};

} // namespace kit
