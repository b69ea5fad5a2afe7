#include "zuriziziz/core/ntlm.h"

// No security package is wired in yet: every step fails, so the server refuses the exchange (910) and the
// engine falls back to the plain registration, or closes when NTLM is required.

NTLM::~NTLM() {
    FreeResources();
}

QByteArray NTLM::SecondStage(QByteArray& challenge) {
    challenge.clear();
    FreeResources();
    return QByteArray();
}

void NTLM::FreeResources() {}

QByteArray NTLM::SSPValidateUser(const QString&, const QString&, const QString&) {
    return QByteArray();
}
