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
// The replies to the USERHOST lines of the administration commands: the server ban dialog's masks,
// the kill dialog (false when the reply names nobody), a channel window's kick or ban dialog.
void OnServerBanUserHost(const QByteArray& Data);
bool OnKillUserHost(const QByteArray& Data);
void OnChannelUserHost(const QByteArray& Channel, const QByteArray& Data);

// One entry of the server's K, A or Z statistics list (the reply from its fifth word on), as the
// server ban dialog lists it: the mask, the target and type run together with the setter, the
// reason, and whether it holds for the whole network. Other lists are not valid.
struct StatsBan {
    bool Valid = false;
    QString Mask, Details, Reason;
    bool NetworkWide = false;
};
StatsBan ParseStatsBan(const QByteArray& List, const QByteArray& Details);
// The four ban mask forms (full, user and host, host, nickname) of every member of a USERHOST
// reply, each form's masks joined by blanks.
QByteArrayList BanMaskForms(const QByteArray& Data);
// Moves push-to-talk to a channel, unless the user is recording just now.
void SetVoiceChannel(const QByteArray& channel);

} // namespace zz
