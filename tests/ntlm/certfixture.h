#pragma once
// Shared pieces of the certificate tests: a clean settings world, what the dialog showed, and a TLS client
// that asks the certificate check the way the chat connection does.

#include "zuriziziz/core/frmcertificate.h"

#include "tests/support/answerer.h"

#include <QSslSocket>
#include <QString>

#include <gtest/gtest.h>

namespace zztest {

class CertificateWorld : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// What the "Security Alert" dialog showed when it was asked.
struct DialogSeen {
    QString title;
    QString rows[3];
    int marks[3] = {-1, -1, -1}; // 1 good, 0 bad
    QString details;
    bool detailsHidden = false;
};
DialogSeen seeDialog(frmCertificate* dialog);

// Answers the dialog: ticks the box when asked to, then presses Accept or Cancel; records what it showed.
void answerDialog(BoxAnswerer& boxes, DialogSeen* seen, bool accept, bool tick = false);

// Connects with TLS to 127.0.0.1:port and answers certificate doubts with CheckServerCertificate for host.
// Returns true once the connection is encrypted, false when the handshake was given up or failed.
bool tlsConnect(QSslSocket& socket, quint16 port, const QString& host, int timeoutMs = 5000);

} // namespace zztest
