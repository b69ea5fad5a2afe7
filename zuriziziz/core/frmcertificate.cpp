/*
 * Decides whether the chat connection goes on with a server certificate that TLS did not accept.
 * CheckServerCertificate turns the TLS errors into trust bits and derives the issuer, date and
 * name results from them and the certificate. If the stored subject and fingerprint match, it
 * answers yes at once; otherwise it fills a modal frmCertificate and waits. The dialog answers
 * through State().CertificateAccepted, which its constructor clears and onAccept sets, and with
 * the box ticked it also stores the pair that the next check reads.
 */
#include "zuriziziz/core/frmcertificate.h"

#include "platform/messagebox.h"
#include "zuriziziz/core/formatcodes.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zz {

namespace {

const QString General = QStringLiteral("General");
// onAccept writes this key and the next one as literals, so a change of either name has to be made
// there too.
const QString AcceptCertKey = QStringLiteral("AcceptCert");
const QString AcceptCertFingerprintKey = QStringLiteral("AcceptCertFingerprint");

// Errors that count against the date and not the issuer. Status 0x1 still gives a trusted issuer,
// while 0x21 leaves 0x20 after masking and does not.
constexpr int32_t DateBits = CertTrustNotTimeValid | CertTrustNotTimeNested;

// The date is taken after the change to local time, so it can differ by a day from the UTC date in
// the certificate.
QString shortDate(const QDateTime& when) {
    return QLocale::system().toString(when.toLocalTime().date(), QLocale::ShortFormat);
}

} // namespace

// Bits are only added, so the order of the errors and repeated ones make no difference: an
// expired, self-signed certificate gives 0x1 | 0x20 = 0x21.
int32_t CertTrustStatusFromErrors(const QList<QSslError>& errors) {
    int32_t status = 0;
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::NoError:
        case QSslError::HostNameMismatch: // the name row checks the name itself
            break;
        case QSslError::CertificateNotYetValid:
        case QSslError::CertificateExpired:
        // A date field that cannot be read counts as a date error, just like a date out of range.
        case QSslError::InvalidNotBeforeField:
        case QSslError::InvalidNotAfterField:
            status |= CertTrustNotTimeValid;
            break;
        case QSslError::CertificateRevoked:
            status |= CertTrustRevoked;
            break;
        case QSslError::UnableToDecryptCertificateSignature:
        case QSslError::UnableToDecodeIssuerPublicKey:
        case QSslError::CertificateSignatureFailed:
            status |= CertTrustNotSignatureValid;
            break;
        case QSslError::InvalidPurpose:
            status |= CertTrustNotValidForUsage;
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        // This bit does not tell self-signed from merely untrusted; CertIssuerStateFor does that
        // by comparing the names.
        case QSslError::CertificateUntrusted:
            status |= CertTrustUntrustedRoot;
            break;
        case QSslError::CertificateStatusUnknown:
        case QSslError::OcspNoResponseFound:
        case QSslError::OcspMalformedRequest:
        case QSslError::OcspMalformedResponse:
        case QSslError::OcspInternalError:
        case QSslError::OcspTryLater:
        case QSslError::OcspSigRequred:
        case QSslError::OcspUnauthorized:
        case QSslError::OcspResponseCannotBeTrusted:
        case QSslError::OcspResponseCertIdUnknown:
        case QSslError::OcspResponseExpired:
        case QSslError::OcspStatusUnknown:
            // A revocation check without a usable answer is kept apart from a revoked certificate,
            // but it still makes the issuer untrusted, because the bit is not one of DateBits.
            status |= CertTrustRevocationUnknown;
            break;
        case QSslError::InvalidCaCertificate:
        case QSslError::PathLengthExceeded:
            status |= CertTrustInvalidBasicConstraints;
            break;
        case QSslError::CertificateRejected:
        case QSslError::CertificateBlacklisted:
            status |= CertTrustExplicitDistrust;
            break;
        // Errors not listed above must set some bit, or the issuer would be shown as trusted in
        // spite of them.
        default: // no path to a known root: the issuer, a missing link, anything else
            status |= CertTrustPartialChain;
            break;
        }
    }
    return status;
}

int32_t CertIssuerStateFor(int32_t trustStatus, const QString& subject, const QString& issuer) {
    // A chain that could not be checked, or failed for anything but its dates, is never shown as trusted.
    const bool trusted = trustStatus != -1 && (trustStatus & ~DateBits) == 0;
    // Tested before the names: a root certificate has itself as issuer, yet without chain errors
    // it counts as trusted, not self-signed.
    if (trusted) return CertIssuerTrusted;
    // An unreadable certificate leaves both names empty and so equal; the test for an empty
    // subject keeps it from being called self-signed.
    if (!subject.isEmpty() && issuer == subject) return CertIssuerSelfSigned;
    return CertIssuerUntrusted;
}

// The value -1 has every bit set, the date bit included, so it must be tested before the mask.
bool CertDatesValidFor(int32_t trustStatus) {
    return trustStatus == -1 || !(trustStatus & CertTrustNotTimeValid);
}

QString CertFingerprint(const QSslCertificate& certificate) {
    // An empty result means there is no fingerprint, and CheckServerCertificate relies on that to
    // refuse a remembered match; otherwise the text is 64 characters long.
    if (certificate.isNull()) return QString();
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}

QString CertDistinguishedName(const QSslCertificate& certificate, bool issuer) {
    QStringList parts;
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    // An attribute can hold several values, and each gets its own part: two OU values A and B give
    // "OU=A, OU=B".
    for (const QByteArray& attribute : attributes) {
        const QStringList values = issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString& v : values)
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + v;
    }
    return parts.join(QStringLiteral(", "));
}

bool CheckServerCertificate(const QString& certEncoded, const QString& certSubject, const QString& certIssuer,
                            const QList<QSslError>& errors, const QString& serverHost, bool accept) {
    // Returns before State is touched, so CertificateAccepted and CertTrustStatus keep the values
    // of an earlier check.
    if (accept) return true;
    ProgramState& state = State();
    state.CertificateAccepted = false;
    state.CertTrustStatus = -1;

    // The certificate as the chain check sees it; a certificate that cannot be read reports no chain.
    const QSslCertificate certificate(certEncoded.toLatin1(), QSsl::Pem);
    QString checkedSubject, checkedIssuer;
    // For a null certificate the status stays -1 and both names stay empty, which leads to an
    // untrusted issuer and a bad name row.
    if (!certificate.isNull()) {
        state.CertTrustStatus = CertTrustStatusFromErrors(errors);
        checkedSubject = CertDistinguishedName(certificate, false);
        checkedIssuer = CertDistinguishedName(certificate, true);
    }
    const int32_t status = state.CertTrustStatus;
    const int32_t issueOk = CertIssuerStateFor(status, checkedSubject, checkedIssuer);
    const bool validFromTo = CertDatesValidFor(status);
    const QString fingerprint = CertFingerprint(certificate);

    // A remembered acceptance holds for the very certificate the user accepted: same subject and fingerprint.
    const QString remembered = ReadCatalogSetting(General, AcceptCertKey);
    // Both halves are needed: another certificate with the same subject has a different
    // fingerprint and brings up the dialog. An empty fingerprint never matches, even if an empty
    // one was stored for a certificate that could not be read.
    const QString rememberedFingerprint = ReadCatalogSetting(General, AcceptCertFingerprintKey);
    if (!remembered.isEmpty() && StripCnPrefix(remembered) == StripCnPrefix(certSubject) && !fingerprint.isEmpty() &&
        rememberedFingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
        return true;

    // The details show the names passed in by the caller, while the issuer and name checks use
    // those read from the certificate itself.
    QString info = QStringLiteral("Issued to:\r\nHost: ") + StripCnPrefix(certSubject) +
                   QStringLiteral("\r\n\r\nIssued by:\r\nHost: ") + StripCnPrefix(certIssuer);
    if (!certificate.isNull())
        info += QStringLiteral("\r\n\r\nValid from ") + shortDate(certificate.effectiveDate()) +
                QStringLiteral(" to ") + shortDate(certificate.expiryDate());
    // The result only chooses the mark and text of the name row; the user can accept whatever it
    // says.
    const bool nameOk = !checkedSubject.isEmpty() && checkedSubject == QStringLiteral("CN=") + serverHost;

    // Becomes null if the dialog is destroyed while the modal loop runs, so the later test avoids
    // touching a deleted object.
    QPointer<frmCertificate> dialog = new frmCertificate();
    // The fingerprint and the display data have to be set before the dialog runs, because onAccept
    // stores the fingerprint and subject given here.
    dialog->setAcceptedFingerprint(fingerprint);
    dialog->LoadDisplay(certSubject, issueOk, validFromTo, nameOk, info);
    platform::ExecModal(dialog);
    if (dialog) dialog->deleteLater();
    // True only if onAccept ran; Cancel, Escape and the close button leave the false set by the
    // constructor.
    return state.CertificateAccepted;
}

} // namespace zz

namespace {

// The dialog's two marks: 0 a red cross (bad), 1 a green tick (good).
QPixmap markPicture(int index) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The picture has more pixels on a scaled screen but is drawn in the same 16 by 16
    // coordinates: at ratio 2 it is 32 by 32 pixels.
    QPixmap pm(QSize(16, 16) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(index == 1 ? QColor(0x2e, 0x9d, 0x3a) : QColor(0xd0, 0x20, 0x20));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (index == 1) {
        QPainterPath tick;
        tick.moveTo(4.5, 8.5);
        tick.lineTo(7, 11);
        tick.lineTo(11.5, 5);
        // Without this the ellipse's brush would also fill the open tick shape.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return pm;
}

constexpr int StatusAreaHeight = 120;

} // namespace

frmCertificate::frmCertificate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    // Refusal is the starting answer, so closing the dialog in any way but Accept counts as no.
    zz::State().CertificateAccepted = false;
    setObjectName(QStringLiteral("frmCertificate"));
    setWindowTitle(QStringLiteral("Security Alert"));
    setModal(true);

    // One palette with the skin colour for both Window and Base, so that labels, panel and the
    // read-only text box share a background. ToQColor also handles a skin colour that is a system
    // reference.
    QPalette skin = palette();
    const QColor skinColour = zz::ToQColor(zz::State().SkinColor);
    skin.setColor(QPalette::Window, skinColour);
    skin.setColor(QPalette::Base, skinColour);
    setPalette(skin);
    setAutoFillBackground(true);

    imgSecurity = new QLabel(this);
    imgSecurity->setObjectName(QStringLiteral("imgSecurity"));
    imgSecurity->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgSecurity->setAlignment(Qt::AlignTop);
    lblInfo = new QLabel(QStringLiteral("Information you exchange with this server cannot be viewed or changed by "
                                        "others.  However, there is a problem with the server's security "
                                        "certificate."),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);

    rowsPanel_ = new QFrame(this);
    rowsPanel_->setObjectName(QStringLiteral("fraStatus"));
    rowsPanel_->setAutoFillBackground(true);
    rowsPanel_->setPalette(skin);
    // The same height as txtDetails, since onView shows one in place of the other and the dialog
    // should not jump in height.
    rowsPanel_->setFixedHeight(StatusAreaHeight);
    auto* grid = new QGridLayout(rowsPanel_);
    const char* rowNames[3] = {"Issuer", "Date", "Name"};
    // The index here is the Row value used by setRow, so rowNames must stay in the order of that
    // enum.
    for (int i = 0; i < 3; ++i) {
        imgStatus[i] = new QLabel(rowsPanel_);
        imgStatus[i]->setObjectName(QStringLiteral("img") + QLatin1String(rowNames[i]));
        imgStatus[i]->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        imgStatus[i]->setFixedWidth(20);
        lblStatus[i] = new QLabel(rowsPanel_);
        lblStatus[i]->setObjectName(QStringLiteral("lbl") + QLatin1String(rowNames[i]));
        // The row texts are shown literally and never interpreted as rich text.
        lblStatus[i]->setTextFormat(Qt::PlainText);
        lblStatus[i]->setWordWrap(true);
        grid->addWidget(imgStatus[i], i, 0);
        grid->addWidget(lblStatus[i], i, 1);
    }

    txtDetails = new QPlainTextEdit(this);
    txtDetails->setObjectName(QStringLiteral("txtDetails"));
    txtDetails->setReadOnly(true);
    txtDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDetails->setPalette(skin);
    txtDetails->setFixedHeight(StatusAreaHeight);
    txtDetails->hide();

    chkAccept = new QCheckBox(QStringLiteral("Automatically accept this certificate in future"), this);
    chkAccept->setObjectName(QStringLiteral("chkAccept"));
    chkAccept->setPalette(skin);

    cmdAccept = new QPushButton(QStringLiteral("&Accept"), this);
    cmdAccept->setObjectName(QStringLiteral("cmdAccept"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancal"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdView = new QPushButton(QStringLiteral("&View"), this);
    cmdView->setObjectName(QStringLiteral("cmdView"));
    // Enter alone must not accept a doubtful certificate.
    cmdAccept->setAutoDefault(false);
    cmdView->setAutoDefault(false);
    cmdCancel->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(imgSecurity);
    top->addWidget(lblInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdView);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rowsPanel_);
    layout->addWidget(txtDetails);
    layout->addWidget(chkAccept);
    layout->addLayout(buttons);
    // The dialog keeps to its size hint and cannot be resized by hand; the fixed label width below
    // gives the word-wrapped text a definite width to compute its height from.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    lblInfo->setFixedWidth(340);

    connect(cmdAccept, &QPushButton::clicked, this, &frmCertificate::onAccept);
    // reject does not touch CertificateAccepted, so the refusal set above stands.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdView, &QPushButton::clicked, this, &frmCertificate::onView);
}

frmCertificate::~frmCertificate() = default;

void frmCertificate::LoadDisplay(const QString& CertSubject, int32_t IssueOK, bool ValidFromTo, bool NameOK,
                                 const QString& Info) {
    // Kept as passed in; the CN prefix is taken off only when onAccept stores it.
    acceptedSubject_ = CertSubject;
    if (IssueOK == zz::CertIssuerTrusted)
        setRow(RowIssuer, true, QStringLiteral("The security certificate is from a trusted certifying authority."));
    else if (IssueOK == zz::CertIssuerSelfSigned)
        setRow(RowIssuer, false, QStringLiteral("Self signed certificate."));
    else
        setRow(RowIssuer, false,
               QStringLiteral("The security certificate was issued by a company you have not chosen to trust."));
    if (ValidFromTo)
        setRow(RowDate, true, QStringLiteral("The security certificate date is valid."));
    else
        setRow(RowDate, false, QStringLiteral("The security certificate has expired or is not yet valid."));
    if (NameOK)
        setRow(RowName, true,
               QStringLiteral("The security certificate has a valid name matching the name of the server."));
    else
        setRow(RowName, false,
               QStringLiteral("The name on the security cetificate is invalid or does not match the "
                              "name of the site."));
    QString shown = Info;
    // The details arrive with CR LF, as CheckServerCertificate builds them, and are reduced to
    // single line feeds for the text box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtDetails->setPlainText(shown);
}

void frmCertificate::setRow(Row row, bool good, const QString& text) {
    const int index = good ? 1 : 0;
    imgStatus[row]->setPixmap(markPicture(index));
    // Records the mark as a number, so the state of a row can be read without comparing pictures.
    imgStatus[row]->setProperty("markIndex", index);
    lblStatus[row]->setText(text);
}

void frmCertificate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring waits for the show event, when the layout has settled the size. It uses the area
    // left free by taskbars and is repeated on each show.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void frmCertificate::onAccept() {
    if (chkAccept->isChecked()) {
        // Stored without the CN prefix, which CheckServerCertificate strips from both sides when
        // comparing. The two fixed keys hold one certificate, so a newly ticked one replaces the
        // one before.
        zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCert"), zz::StripCnPrefix(acceptedSubject_));
        zz::WriteSetting(QStringLiteral("General"), QStringLiteral("AcceptCertFingerprint"), acceptedFingerprint_);
        zz::SettingsStoreForApp().sync();
    }
    // Must be set before accept ends the modal loop, since CheckServerCertificate reads it as soon
    // as the dialog returns.
    zz::State().CertificateAccepted = true;
    accept();
}

void frmCertificate::onView() {
    // isHidden tells whether the widget itself was hidden, whatever the state of its parent;
    // isVisible would also be false while the dialog is not on screen.
    const bool showDetails = txtDetails->isHidden();
    txtDetails->setVisible(showDetails);
    // Set to the opposite of the details, so exactly one of the two areas is shown and each press
    // of View swaps them.
    rowsPanel_->setVisible(!showDetails);
}
