#pragma once
// The main window's handlers of the channel events: entering and leaving fill and empty the channel
// slots and their windows; members, channel text and nickname changes reach the channel's window.

#include <QByteArray>
#include <QByteArrayList>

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

// Ban lists, properties, the access list, knocks, refused sends and whispers, invitations.
void ConnectAdminReplies(IRCChat* chat, QWidget* owner);
// The channel side of the voice transport: recording permission, keys, ignored speakers and the
// talking indicators.
void ConnectChannelVoice(IRCChat* chat, QWidget* owner);
// A USERHOST reply that the contact list's polling did not ask for: the server ban dialog's masks,
// the kill dialog, or every channel window's kick and ban dialogs.
void OnAdminUserHost(const QByteArray& Data);
// The four ban mask forms (full, user and host, host, nickname) of every member of a USERHOST
// reply, each form's masks joined by blanks.
QByteArrayList BanMaskForms(const QByteArray& Data);
// Moves push-to-talk to a channel, unless the user is recording just now.
void SetVoiceChannel(const QByteArray& channel);

} // namespace zz
