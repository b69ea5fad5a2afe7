#pragma once
// The server certificate check of the chat connection: when TLS does not accept the server's certificate by
// itself, the engine reads the chain's trust status, accepts a certificate the user chose to accept before, or
// asks the user with the modal "Security Alert" dialog.

#include <QDialog>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace zz {

// The chain trust error bits of the trust status (the standard certificate chain error values).
enum CertTrustBits : int32_t {
    CertTrustNotTimeValid = 0x1,
    CertTrustNotTimeNested = 0x2,
    CertTrustRevoked = 0x4,
    CertTrustNotSignatureValid = 0x8,
    CertTrustNotValidForUsage = 0x10,
    CertTrustUntrustedRoot = 0x20,
    CertTrustRevocationUnknown = 0x40,
    CertTrustCyclic = 0x80,
    CertTrustInvalidBasicConstraints = 0x400,
    CertTrustPartialChain = 0x10000,
    CertTrustExplicitDistrust = 0x4000000,
};

// Issuer states handed to the dialog.
enum CertIssuerStates : int32_t { CertIssuerTrusted = -1, CertIssuerUntrusted = 0, CertIssuerSelfSigned = 1 };

// The trust status for the certificate errors TLS found in the handshake. Errors about the host name are not
// the chain's and give no bit; 0 when no error concerns the chain.
int32_t CertTrustStatusFromErrors(const QList<QSslError>& errors);
// The issuer state for a trust status (-1: no status reported): any chain error other than the dates makes the
// issuer untrusted, and self-signed when the certificate's issuer is its subject.
int32_t CertIssuerStateFor(int32_t trustStatus, const QString& subject, const QString& issuer);
// False when the status says the certificate is expired or not yet valid.
bool CertDatesValidFor(int32_t trustStatus);

// The certificate's SHA-256 fingerprint as upper-case hexadecimal; empty for a null certificate.
QString CertFingerprint(const QSslCertificate& certificate);
// Subject or issuer as "CN=..., O=..." (the attributes the certificate holds, in its order).
QString CertDistinguishedName(const QSslCertificate& certificate, bool issuer);

// The engine's answer to the socket's certificate event for the chat connection to serverHost (kept in lower
// case). certEncoded is the certificate in PEM form; errors are what TLS found. accept is the socket's own
// verdict: when it already accepted, nothing else happens. Otherwise sets CertTrustStatus and
// CertificateAccepted, and shows the dialog unless the user chose to accept this certificate before. Returns
// the new value of Accept.
bool CheckServerCertificate(const QString& certEncoded, const QString& certSubject, const QString& certIssuer,
                            const QList<QSslError>& errors, const QString& serverHost, bool accept);

} // namespace zz

class frmCertificate : public QDialog {
    Q_OBJECT
public:
    explicit frmCertificate(QWidget* parent = nullptr);
    ~frmCertificate() override;

    // Fills the dialog: the subject to remember on Accept, the issuer state (-1 trusted, 1 self-signed,
    // anything else not trusted), whether the dates and the name are good, and the details text.
    void LoadDisplay(const QString& CertSubject, int32_t IssueOK, bool ValidFromTo, bool NameOK, const QString& Info);
    // The fingerprint remembered with the subject when the user accepts with the box ticked.
    void setAcceptedFingerprint(const QString& fingerprint) { acceptedFingerprint_ = fingerprint; }

    // The status rows, top to bottom: issuer, date, name. A mark shows picture 1 (good) or 0 (bad) of the
    // dialog's two marks; its "markIndex" property says which.
    enum Row { RowIssuer = 0, RowDate = 1, RowName = 2 };
    QLabel* lblStatus[3] = {};
    QLabel* imgStatus[3] = {};
    QLabel* imgSecurity = nullptr;
    QLabel* lblInfo = nullptr;
    QPlainTextEdit* txtDetails = nullptr;
    QCheckBox* chkAccept = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onAccept();
    void onView();
    void setRow(Row row, bool good, const QString& text);

    QString acceptedSubject_;
    QString acceptedFingerprint_;
    QWidget* rowsPanel_ = nullptr;
};
