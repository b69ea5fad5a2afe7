#pragma once
// The main window's handlers of the channel events: entering and leaving fill and empty the channel
// slots and their windows; members, channel text and nickname changes reach the channel's window.

class IRCChat;
class QWidget;

namespace zz {

// Connects the handlers to the engine; owner is the main window (the parent of the limit box).
void ConnectChannelEvents(IRCChat* chat, QWidget* owner);

} // namespace zz
