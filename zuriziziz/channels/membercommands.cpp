// The deferred member commands: each stored word runs here once, after the menu has closed.
#include "zuriziziz/channels/frmchannel.h"

void frmChannel::RunMemberCommand(const QString& Word) {
    if (Word == QLatin1String("Owner"))
        ChangeMemberStatus(1);
    else if (Word == QLatin1String("Host"))
        ChangeMemberStatus(2);
    else if (Word == QLatin1String("Participant"))
        ChangeMemberStatus(3);
    else if (Word == QLatin1String("Spectator"))
        ChangeMemberStatus(4);
    // The other words come with the member commands.
}
