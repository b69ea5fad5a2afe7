// The least the voice transport needs of the voice players, so that it builds and runs alone.
#include "zuriziziz/core/ircchat.h"

void IRCChat::StartVoIP() {
    voicePlayersStarted_ = true;
}

int IRCChat::AssignPort(const QByteArray&, double) {
    return voiceFirstPlayerPort_;
}

void IRCChat::SetVoicePorts(quint16 reportPort, quint16 firstPlayerPort) {
    voiceReportPort_ = reportPort;
    voiceFirstPlayerPort_ = firstPlayerPort;
}
