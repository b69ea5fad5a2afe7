#pragma once
// The main window's handlers of private text and notices: each becomes a contact event line queued
// on the sender's contact row. Channel text goes to the channel windows instead.

class IRCChat;
class QObject;

namespace zz {

void ConnectPrivateRouting(IRCChat* chat, QObject* owner);

} // namespace zz
