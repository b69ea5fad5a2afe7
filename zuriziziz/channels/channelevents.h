#pragma once
// The main window's handlers of the channel events: entering and leaving fill and empty the channel
// slots and their windows; members, channel text and nickname changes reach the channel's window.

#include <QByteArray>

class IRCChat;
class QWidget;

namespace zz {

// Connects the handlers to the engine; owner is the main window (the parent of the limit box).
// Membership and mode handlers included.
void ConnectChannelEvents(IRCChat* chat, QWidget* owner);
// Joins, parts, kicks, quits, nickname changes, member status letters and whispers.
void ConnectMembershipEvents(IRCChat* chat, QWidget* owner);
// Mode and topic replies and changes.
void ConnectChannelModes(IRCChat* chat, QWidget* owner);

// A whisper in a channel, shown in its window (the sender's ignored mark drops it).
void OnWhisper(const QByteArray& Nickname, const QByteArray& Channel, const QByteArray& NickList,
               const QByteArray& Message);
// Shows the user's own whisper to the members of NickList (joined by ",").
void LocalChannelWhisperSend(const QByteArray& Channel, const QByteArray& NickList, const QByteArray& Message);

} // namespace zz
