// The server certificate check: trust status from TLS errors, the dialog's rows, remembering an accepted
// certificate, and real TLS handshakes with ngircd and with the fake server.
#include "zuriziziz/core/frmcertificate.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include "tests/ntlm/cacert.h"
#include "tests/ntlm/certfixture.h"
#include "tests/support/cert.h"
#include "tests/support/fakeircserver.h"
#include "tests/support/ircservers.h"
#include "tests/support/rawircclient.h"
#include "tests/support/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using zztest::DialogSeen;

namespace {

// These texts are compared with the dialog character by character, spelling included, so a change
// of wording in the dialog needs the same change here.
const QString TrustedIssuer = QStringLiteral("The security certificate is from a trusted certifying authority.");
const QString SelfSigned = QStringLiteral("Self signed certificate.");
const QString UntrustedIssuer =
    QStringLiteral("The security certificate was issued by a company you have not chosen to trust.");
const QString DateGood = QStringLiteral("The security certificate date is valid.");
const QString DateBad = QStringLiteral("The security certificate has expired or is not yet valid.");
const QString NameGood = QStringLiteral("The security certificate has a valid name matching the name of the server.");
const QString NameBad =
    QStringLiteral("The name on the security cetificate is invalid or does not match the name of the site.");

// Made once and shared by the tests in this process, which saves generating a key each time. A
// test that needs a different certificate of the same name makes its own.
const zztest::CertPair& selfSigned() {
    static const zztest::CertPair pair = zztest::makeSelfSignedCert();
    return pair;
}

// Asks the check about a certificate with the given TLS errors and returns what the dialog showed.
bool ask(const QSslCertificate& cert, const QList<QSslError>& errors, const QString& host, DialogSeen* seen,
         bool accept = false, bool tick = false) {
    // The answer has to be in place before the check runs, as the dialog is modal and the check
    // returns only after it closes.
    zztest::BoxAnswerer boxes;
    answerDialog(boxes, seen, accept, tick);
    const bool result =
        zz::CheckServerCertificate(QString::fromLatin1(cert.toPem()), zz::CertDistinguishedName(cert, false),
                                   zz::CertDistinguishedName(cert, true), errors, host, false);
    // Exactly one dialog is part of the contract here, so a case that should pass without a
    // question has to call CheckServerCertificate directly.
    EXPECT_EQ(boxes.modalCount(), 1);
    return result;
}

// Inherits the reset before and after each test, so a certificate remembered by one test is not
// known to the next.
class CertificateCheck : public zztest::CertificateWorld {};

} // namespace

// Each case feeds a list of TLS errors to the check and compares the trust status, the three row
// texts and their marks. The status is a set of bits: not yet valid gives 0x1 and self-signed
// 0x20, so both together give 0x21. A wrong name sets no bit and shows only in the third row.
TEST_F(CertificateCheck, TrustStatusGivesTheRows) {
    const zztest::CertPair caSigned = zztest::makeCaSignedCert(QStringLiteral("127.0.0.1"), QStringLiteral("Test CA"));
    zztest::CertOptions capitals, organisation;
    capitals.commonName = QStringLiteral("IRC.EXAMPLE.TEST");
    organisation.organization = QStringLiteral("Example Org");
    const zztest::CertPair shouting = zztest::makeSelfSignedCert(capitals);
    const zztest::CertPair withOrg = zztest::makeSelfSignedCert(organisation);
    ASSERT_FALSE(caSigned.isNull());
    using E = QSslError;
    struct Case {
        const char* what;
        QSslCertificate cert;
        QList<E::SslError> errors;
        QString host;
        int32_t status;
        QString rows[3];
    };
    const QSslCertificate own = selfSigned().cert;
    const std::vector<Case> cases = {
        {"self-signed", own, {E::SelfSignedCertificate}, "127.0.0.1", 0x20, {SelfSigned, DateGood, NameGood}},
        {"untrusted root, other issuer",
         caSigned.cert,
         {E::CertificateUntrusted},
         "127.0.0.1",
         0x20,
         {UntrustedIssuer, DateGood, NameGood}},
        {"expired alone", own, {E::CertificateExpired}, "127.0.0.1", 0x1, {TrustedIssuer, DateBad, NameGood}},
        {"not yet valid and self-signed",
         own,
         {E::CertificateNotYetValid, E::SelfSignedCertificate},
         "127.0.0.1",
         0x21,
         {SelfSigned, DateBad, NameGood}},
        {"name only", own, {E::HostNameMismatch}, "irc.example.test", 0, {TrustedIssuer, DateGood, NameBad}},
        // The server host is kept in lower case, so a subject in capitals does not match it.
        {"name in capitals",
         shouting.cert,
         {E::HostNameMismatch},
         "irc.example.test",
         0,
         {TrustedIssuer, DateGood, NameBad}},
        // A subject with more than the common name does not match either.
        {"more than the name",
         withOrg.cert,
         {E::SelfSignedCertificate},
         "127.0.0.1",
         0x20,
         {SelfSigned, DateGood, NameBad}},
        // No path to a known root: never shown as trusted.
        {"partial chain",
         caSigned.cert,
         {E::UnableToGetLocalIssuerCertificate, E::UnableToVerifyFirstCertificate},
         "127.0.0.1",
         0x10000,
         {UntrustedIssuer, DateGood, NameGood}},
        {"invalid CA",
         caSigned.cert,
         {E::InvalidCaCertificate},
         "127.0.0.1",
         0x400,
         {UntrustedIssuer, DateGood, NameGood}},
        {"revoked", caSigned.cert, {E::CertificateRevoked}, "127.0.0.1", 0x4, {UntrustedIssuer, DateGood, NameGood}},
        {"bad signature", own, {E::CertificateSignatureFailed}, "127.0.0.1", 0x8, {SelfSigned, DateGood, NameGood}},
    };
    // ask refuses by default, so nothing is remembered and the next case using the same
    // certificate gets its dialog again.
    for (const Case& c : cases) {
        QList<QSslError> errors;
        for (E::SslError e : c.errors)
            errors << QSslError(e, c.cert);
        // The status is checked twice: computed directly from the errors here, and as left in the
        // program state once the dialog has been answered.
        EXPECT_EQ(zz::CertTrustStatusFromErrors(errors), c.status) << c.what;
        DialogSeen seen;
        EXPECT_FALSE(ask(c.cert, errors, c.host, &seen)) << c.what;
        EXPECT_EQ(zz::State().CertTrustStatus, c.status) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(seen.rows[i], c.rows[i]) << c.what << " row " << i;
            // The expected mark follows from the expected text. For "expired alone" the rows are
            // TrustedIssuer, DateBad and NameGood, so the marks must be 1, 0 and 1.
            const bool good = c.rows[i] == TrustedIssuer || c.rows[i] == DateGood || c.rows[i] == NameGood;
            EXPECT_EQ(seen.marks[i], good ? 1 : 0) << c.what << " row " << i;
        }
    }
}

// Text that does not parse as a certificate must still lead to a dialog, with the status at -1 and
// the issuer shown as untrusted. The name row is bad even though the names passed in match the
// host, and the details leave out the validity dates.
TEST_F(CertificateCheck, UnreadableCertificateIsNotShownAsTrusted) {
    zztest::BoxAnswerer boxes;
    DialogSeen seen;
    answerDialog(boxes, &seen, false);
    EXPECT_FALSE(zz::CheckServerCertificate(QStringLiteral("not a certificate"), QStringLiteral("CN=127.0.0.1"),
                                            QStringLiteral("CN=127.0.0.1"),
                                            {QSslError(QSslError::SelfSignedCertificate)}, "127.0.0.1", false));
    EXPECT_EQ(zz::State().CertTrustStatus, -1);
    EXPECT_EQ(seen.rows[0], UntrustedIssuer);
    EXPECT_EQ(seen.rows[1], DateGood);
    EXPECT_EQ(seen.rows[2], NameBad);
    EXPECT_FALSE(seen.details.contains(QStringLiteral("Valid from")));
}

// Inspects the open dialog from inside the modal handler, then closes it by its frame and checks
// that this refuses the certificate.
TEST_F(CertificateCheck, DialogShowsItsTextsAndDetails) {
    const QSslCertificate cert = selfSigned().cert;
    zztest::BoxAnswerer boxes;
    boxes.onModal([&](QDialog* d) {
        auto* f = qobject_cast<frmCertificate*>(d);
        EXPECT_NE(f, nullptr);
        // Returning here keeps the null pointer from being used below; the failed expectation has
        // already been recorded.
        if (!f) return 0;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Security Alert"));
        EXPECT_FALSE(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(f->lblInfo->text(),
                  QStringLiteral("Information you exchange with this server cannot be viewed or changed by others.  "
                                 "However, there is a problem with the server's security certificate."));
        EXPECT_EQ(f->chkAccept->text(), QStringLiteral("Automatically accept this certificate in future"));
        EXPECT_EQ(f->cmdAccept->text(), QStringLiteral("&Accept"));
        EXPECT_EQ(f->cmdCancel->text(), QStringLiteral("&Cancal"));
        EXPECT_EQ(f->cmdView->text(), QStringLiteral("&View"));
        // Plain text keeps a label from reading markup in what it shows.
        for (QLabel* l : f->lblStatus)
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        // The fixture sets SkinColor to 0xFFC0C0, which holds red in the lowest byte: red 0xC0 is
        // 192, green 0xC0 is 192 and blue 0xFF is 255.
        EXPECT_EQ(f->palette().color(QPalette::Window), QColor(192, 192, 255));
        EXPECT_FALSE(zz::State().CertificateAccepted);

        // View swaps the status rows for the details and back.
        f->show();
        EXPECT_TRUE(f->txtDetails->isHidden());
        EXPECT_TRUE(f->lblStatus[0]->isVisible());
        // Taken before the first click, so that after two clicks the dialog can be shown to have
        // its old size back.
        const QSize size = f->size();
        f->cmdView->click();
        EXPECT_TRUE(f->txtDetails->isVisible());
        EXPECT_FALSE(f->lblStatus[0]->isVisible());
        EXPECT_FALSE(f->imgStatus[2]->isVisible());
        EXPECT_TRUE(f->txtDetails->isReadOnly());
        f->cmdView->click();
        EXPECT_TRUE(f->txtDetails->isHidden());
        EXPECT_TRUE(f->lblStatus[2]->isVisible());
        EXPECT_EQ(f->size(), size);

        // The expected dates are built from the certificate in local time with the system's short
        // format, so the comparison does not depend on the time zone or language of the machine.
        const QLocale locale = QLocale::system();
        const QString expected =
            QStringLiteral("Issued to:\nHost: 127.0.0.1\n\nIssued by:\nHost: 127.0.0.1\n\nValid from ") +
            locale.toString(cert.effectiveDate().toLocalTime().date(), QLocale::ShortFormat) + QStringLiteral(" to ") +
            locale.toString(cert.expiryDate().toLocalTime().date(), QLocale::ShortFormat);
        EXPECT_EQ(f->txtDetails->toPlainText(), expected);
        f->close(); // the frame's close counts as a refusal
        return f->result();
    });
    EXPECT_FALSE(zz::CheckServerCertificate(QString::fromLatin1(cert.toPem()), QStringLiteral("CN=127.0.0.1"),
                                            QStringLiteral("CN=127.0.0.1"),
                                            {QSslError(QSslError::SelfSignedCertificate, cert)}, "127.0.0.1", false));
    EXPECT_EQ(boxes.modalCount(), 1);
    EXPECT_FALSE(zz::State().CertificateAccepted);
}

TEST_F(CertificateCheck, AcceptedByTheSocketAlreadyAsksNothing) {
    // 77 is only a marker: finding it unchanged afterwards shows that the call left the stored
    // status alone.
    zz::State().CertTrustStatus = 77;
    zz::State().CertificateAccepted = false;
    zztest::BoxAnswerer boxes;
    EXPECT_TRUE(zz::CheckServerCertificate(QString::fromLatin1(selfSigned().certPem), QStringLiteral("CN=x"),
                                           QStringLiteral("CN=x"), {}, "x", true));
    // No answer was registered and no dialog was counted, so the last argument, true, settles the
    // matter before any question.
    EXPECT_EQ(boxes.modalCount(), 0);
    EXPECT_EQ(zz::State().CertTrustStatus, 77);
}

// The steps build on each other through the settings store: accept once, accept and remember, pass
// unasked after the store is reopened, then meet another certificate of the same name. Changing
// their order changes what each one proves.
TEST_F(CertificateCheck, TickedAcceptRemembersThisCertificateOnly) {
    const QSslCertificate cert = selfSigned().cert;
    const QList<QSslError> errors = {QSslError(QSslError::SelfSignedCertificate, cert)};

    // Accept without the box: this handshake only.
    EXPECT_TRUE(ask(cert, errors, "127.0.0.1", nullptr, true, false));
    // The acceptance is recorded in the program state, yet nothing may reach the settings. The
    // next call proves it, as ask expects a dialog again.
    EXPECT_TRUE(zz::State().CertificateAccepted);
    EXPECT_TRUE(zz::ReadSetting("General", "AcceptCert", "").isEmpty());
    EXPECT_TRUE(ask(cert, errors, "127.0.0.1", nullptr, true, true));
    // Name and fingerprint are stored as a pair; the tests below show that the name alone is not
    // enough.
    EXPECT_EQ(zz::ReadSetting("General", "AcceptCert", ""), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(zz::ReadSetting("General", "AcceptCertFingerprint", ""), zz::CertFingerprint(cert));

    // Kept in the settings file: a fresh store reads it back, and the same certificate passes without a dialog,
    // whatever its trust status.
    zz::CloseSettingsStore();
    {
        zztest::BoxAnswerer boxes;
        // The first round repeats the self-signed error, the second brings expired and revoked
        // instead. Both must pass, because the remembered fingerprint decides. The first name is
        // passed with a lower-case "cn=" and still counts as the same.
        for (const QList<QSslError>& e : {errors, QList<QSslError>{QSslError(QSslError::CertificateExpired, cert),
                                                                   QSslError(QSslError::CertificateRevoked, cert)}})
            EXPECT_TRUE(zz::CheckServerCertificate(QString::fromLatin1(cert.toPem()), QStringLiteral("cn=127.0.0.1"),
                                                   QStringLiteral("CN=127.0.0.1"), e, "127.0.0.1", false));
        // The count covers both rounds.
        EXPECT_EQ(boxes.modalCount(), 0);
    }

    // Another certificate with the same name is asked about again; cancelling refuses it and keeps the old one.
    const zztest::CertPair impostor = zztest::makeSelfSignedCert();
    DialogSeen seen;
    // The box is ticked but Cancel is pressed, so a tick on a refused certificate must not replace
    // what was remembered.
    EXPECT_FALSE(ask(impostor.cert, {QSslError(QSslError::SelfSignedCertificate, impostor.cert)}, "127.0.0.1", &seen,
                     false, true));
    EXPECT_EQ(seen.rows[0], SelfSigned);
    // The earlier acceptance left this flag true, so the refusal has to clear it.
    EXPECT_FALSE(zz::State().CertificateAccepted);
    EXPECT_EQ(zz::ReadSetting("General", "AcceptCertFingerprint", ""), zz::CertFingerprint(cert));
}

TEST_F(CertificateCheck, SubjectWithoutFingerprintIsAskedAgain) {
    // A name remembered without its fingerprint does not let any certificate of that name through.
    ASSERT_TRUE(zz::WriteSetting("General", "AcceptCert", "127.0.0.1"));
    const QSslCertificate cert = selfSigned().cert;
    DialogSeen seen;
    // ask itself checks that a dialog appeared. Accepting with the tick then completes the entry
    // by writing the missing fingerprint.
    EXPECT_TRUE(ask(cert, {QSslError(QSslError::SelfSignedCertificate, cert)}, "127.0.0.1", &seen, true, true));
    EXPECT_EQ(zz::ReadSetting("General", "AcceptCertFingerprint", ""), zz::CertFingerprint(cert));
}

// A real TLS handshake with ngircd and a self-signed certificate made by the test.
TEST_F(CertificateCheck, NgircdSelfSignedAcceptedThenRegisters) {
    zztest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start());
    ASSERT_NE(ngircd.tlsPort(), 0);
    DialogSeen seen;
    zztest::BoxAnswerer boxes;
    // Accepts without the tick. It has to be registered before tlsConnect, which raises the dialog
    // while it waits for the handshake.
    answerDialog(boxes, &seen, true);
    QSslSocket socket;
    ASSERT_TRUE(zztest::tlsConnect(socket, ngircd.tlsPort(), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(boxes.modalCount(), 1);
    EXPECT_EQ(seen.rows[0], SelfSigned);
    EXPECT_EQ(seen.rows[1], DateGood);
    EXPECT_EQ(seen.rows[2], NameGood);
    EXPECT_TRUE(seen.details.startsWith(QStringLiteral("Issued to:\nHost: 127.0.0.1\n")));
    // Only the self-signed bit is tested, since the TLS library decides which further errors it
    // reports. A status of 0x21, for example, would pass as well.
    EXPECT_EQ(zz::State().CertTrustStatus & 0x20, 0x20);

    // Registers by hand over the encrypted socket; the welcome numeric 001 shows that the accepted
    // connection really carries traffic both ways.
    socket.write("NICK certuser\r\nUSER certuser 0 * :Cert User\r\n");
    QByteArray got;
    EXPECT_TRUE(zztest::waitFor(
        [&] {
            // The reply can arrive in pieces, so it is gathered across polls rather than searched
            // for in one read.
            got += socket.readAll();
            return got.contains(" 001 certuser ");
        },
        5000));
}

TEST_F(CertificateCheck, NgircdCancelledHandshakeIsAbandoned) {
    zztest::CertOptions expired;
    // The validity starts 60 days ago and lasts 30, so it ended 30 days ago and the date row must
    // be bad, whatever day the test runs.
    expired.validFromDays = -60;
    expired.validDays = 30;
    zztest::NgircdServer::Options options;
    options.certificate = zztest::makeSelfSignedCert(expired);
    zztest::NgircdServer ngircd;
    ASSERT_TRUE(ngircd.start(options));
    DialogSeen seen;
    zztest::BoxAnswerer boxes;
    // Cancel with the box ticked: the setting checked below must stay empty.
    answerDialog(boxes, &seen, false, true);
    QSslSocket socket;
    EXPECT_FALSE(zztest::tlsConnect(socket, ngircd.tlsPort(), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(seen.rows[0], SelfSigned);
    EXPECT_EQ(seen.rows[1], DateBad);
    EXPECT_TRUE(zz::ReadSetting("General", "AcceptCert", "").isEmpty());
    // tlsConnect can return as soon as an error is reported, so the socket gets some more time to
    // reach the unconnected state.
    EXPECT_TRUE(zztest::waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 3000));
}

// A server certificate from a certifying authority nobody here trusts: the chain check fails for want of a root.
TEST_F(CertificateCheck, UnknownAuthorityIsNeverTrusted) {
    zztest::FakeIrcServer server;
    // The third argument is left out, so the CA's own certificate is not handed on. The client
    // therefore has no issuer to build the chain with.
    ASSERT_TRUE(server.listenTls(zztest::makeCaSignedCert(QStringLiteral("127.0.0.1"), QStringLiteral("Nobody's CA"))));
    DialogSeen seen;
    zztest::BoxAnswerer boxes;
    answerDialog(boxes, &seen, false);
    QSslSocket socket;
    EXPECT_FALSE(zztest::tlsConnect(socket, server.port(), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(boxes.modalCount(), 1);
    EXPECT_EQ(seen.rows[0], UntrustedIssuer);
    EXPECT_TRUE(seen.details.contains(QStringLiteral("Issued by:\nHost: Nobody's CA")));
    // Checked on its own because -1 has every bit set and would pass the mask test below.
    EXPECT_NE(zz::State().CertTrustStatus, -1);
    // Masks off the two lowest bits, so a status that holds only the date bit fails: 0x1 & ~0x3 is
    // 0, while 0x10000 & ~0x3 stays 0x10000. Some bit about the issuer or chain has to be set.
    EXPECT_NE(zz::State().CertTrustStatus & ~0x3, 0);
}
