#pragma once
// The main window's handlers of the channel events: entering and leaving fill and empty the channel
// slots and their windows; members, channel text and nickname changes reach the channel's window.

#include <QByteArray>

class IRCChat;
class QWidget;

namespace zz {

// Connects the handlers to the engine; owner is the main window (the parent of the limit box).
void ConnectChannelEvents(IRCChat* chat, QWidget* owner);

// The automatic join after sign-on: the channels of the AutoJoin setting (its first word, names
// separated by commas; its second word the keys), then every held slot's channel not among them.
// Empty when there is nothing to join.
QByteArray AutoJoinLine();

} // namespace zz
