#pragma once
// The main window's router of PRIVMSG text: ignored and server-like senders dropped, services text
// to the status window, channel text to the channel's window (the user's own lines too, through
// LocalChannelSend), private text and direct-connection offers to the contact list. Sound requests
// and the answered client-to-client requests run first (ctcprequests.h). Services are
// known by their address, not their nickname alone.

#include <QByteArray>

class IRCChat;
class QObject;

namespace zz {

void ConnectPrivateRouting(IRCChat* chat, QObject* owner);

// The handler of one PRIVMSG, as the engine raises it.
void RoutePrivMsg(const QByteArray& Nickname, const QByteArray& Target, const QByteArray& Message);

// Shows the user's own channel text (already encoded for the channel) by the same rules as any
// member's.
void LocalChannelSend(const QByteArray& Channel, const QByteArray& Message);

// The channel history replay runs (between its start and end marker lines).
bool ChatBackReplay();
void SetChatBackReplayForTesting(bool on);

} // namespace zz
