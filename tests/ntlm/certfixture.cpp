/*
 * Gives the certificate tests a reset program state, a scripted answer to the certificate dialog
 * and a TLS client that puts its handshake errors to CheckServerCertificate. answerDialog only
 * registers a handler, so it has to be called before whatever opens the dialog; seeDialog then
 * copies the texts and marks while the dialog still exists.
 */
#include "tests/ntlm/certfixture.h"

#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/settings.h"

#include "tests/support/testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zztest {

void CertificateWorld::SetUp() {
    zz::ResetProgramState();
    zz::State().SettingsAppName = QStringLiteral("VarnelIRC Zuriziziz");
    zz::State().SkinColor = 0xFFC0C0;
    zz::SetMachinePolicy(std::make_unique<platform::MachinePolicy>(tempHome() + QStringLiteral("/policy.conf")));
    zz::CloseSettingsStore();
}

void CertificateWorld::TearDown() {
    zz::CloseSettingsStore();
    zz::ResetProgramState();
}

DialogSeen seeDialog(frmCertificate* dialog) {
    DialogSeen s;
    if (!dialog) return s;
    s.title = dialog->windowTitle();
    for (int i = 0; i < 3; ++i) {
        s.rows[i] = dialog->lblStatus[i]->text();
        s.marks[i] = dialog->imgStatus[i]->property("markIndex").toInt();
    }
    s.details = dialog->txtDetails->toPlainText();
    s.detailsHidden = dialog->txtDetails->isHidden();
    return s;
}

void answerDialog(BoxAnswerer& boxes, DialogSeen* seen, bool accept, bool tick) {
    boxes.onModal([seen, accept, tick](QDialog* d) {
        auto* f = qobject_cast<frmCertificate*>(d);
        EXPECT_NE(f, nullptr);
        if (!f) return int(QDialog::Rejected);
        if (seen) *seen = seeDialog(f);
        // The box is set before the button is pressed, because the click settles the result read
        // just below.
        f->chkAccept->setChecked(tick);
        (accept ? f->cmdAccept : f->cmdCancel)->click();
        return f->result();
    });
}

bool tlsConnect(QSslSocket& socket, quint16 port, const QString& host, int timeoutMs) {
    bool failed = false;
    // Runs inside the handshake: unless ignoreSslErrors is called before this handler returns, Qt
    // drops the connection. The name checked is host, whatever address the socket dialled.
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&socket, host](const QList<QSslError>& errors) {
        const QSslCertificate cert = socket.peerCertificate();
        if (zz::CheckServerCertificate(QString::fromLatin1(cert.toPem()), zz::CertDistinguishedName(cert, false),
                                       zz::CertDistinguishedName(cert, true), errors, host, false))
            socket.ignoreSslErrors();
    });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket, [&failed] { failed = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    waitFor([&] { return socket.isEncrypted() || failed; }, timeoutMs);
    return socket.isEncrypted();
}

} // namespace zztest
