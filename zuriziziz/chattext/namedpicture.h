#pragma once
// The program's pictures by name: SVG drawings built into the program (the pictures/ folder beside
// this file), so they stay sharp at any size. Most names stack a base drawing with a small badge in
// its lower right corner; names that stand for the same thing give the same picture.
//
// People and presence: "person-online", "person-away", "person-dnd", "person-offline",
//   "person-invisible", "person-ircop", "person-typing", "person-connecting-1" .. "-4" (the frames of
//   the connecting animation), "person-request", "person-invite", "person-add", "person-delete",
//   "person-ignore", "person-details", "person-kill", "person-gag", "person-ungag", "person-kick",
//   "person-profile", "people", "people-local".
// Member list rows: "member-speaking", "member-ignored", "member-away", "member-ircop", "member-owner",
//   "member-host", "member-spectator", "member-idle", "member-participant", "member-voice".
// Who list rows: "who-here", "who-away", "who-ircop".
// Contact events: "event-privmsg", "event-notice", "event-broadcast" (a message or notice to "$..." or
//   "*"), "event-memo", "event-invite", "event-contacts", "event-dccsend", "event-dccvoice",
//   "event-dccchat", "event-request".
// Channels: "channel", "channel-enter" (entered, or an open watched channel), "channel-join-1",
//   "channel-join-2" (the join animation), "channel-new", "channel-enter-new" (unread text),
//   "channel-members", "channel-kill", "channel-force-join"; the channel list's kinds "channel",
//   "channel-private", "channel-password", "channel-invite-only", "channel-moderated",
//   "channel-auditorium", each also with "-full" appended ("channel-full", ...).
// Contact list: "group-closed", "group-open", "group-add", "view-everyone", "view-online",
//   "view-flat", "view-groups".
// Direct links: "link-direct", "link-secure", "link-closed".
// Group message rows: "send-delivered", "send-failed", "send-sending-1", "send-sending-2",
//   "send-memo-1", "send-memo-2".
// The send buttons of the channel and conversation windows: "send-say", "send-think", "send-emote",
//   "send-whisper", "send-record".
// Voice: "speaker", "speaker-muted", "volume-up", "volume-down", "microphone", "microphone-on".
// Menu items (see MenuPicture): "message", "message-group", "chat-secure", "contacts-open",
//   "contacts-send", "motd", "network-links", "status-window", "ignore-list", "options", "shutdown",
//   "about", "identify", "nick-register", "nick-unregister", "nick-change", "ban", "ircop", "host",
//   "tag", "untag", "server".
// Voice call window: "voice-talk", "voice-talk-pressed" (the talk button), "voice-idle",
//   "voice-speaking", "voice-closed" (the other side's speaking box).
// User details rows: "whois-address", "whois-name", "whois-operator", "whois-helper",
//   "whois-channels", "whois-language", "whois-services", "whois-away", "whois-time", "whois-server",
//   "whois-registered", "whois-signon", "whois-signoff", "whois-event", "whois-owner", "whois-host",
//   "whois-voice", "whois-profile", "whois-encryption", "whois-remote-server", "whois-filter".
// The alert pop-up: "alert". The program itself: "program". Format toolbar: "format-bold", "format-italic",
// "format-underline",
//   "format-textcolor", "format-highlight", "format-sounds", "format-pause". Gestures:
//   "gesture-angel", "gesture-angry", "gesture-big-smile", "gesture-crying", "gesture-flirt",
//   "gesture-kiss", "gesture-sad", "gesture-shocked", "gesture-shrug", "gesture-silly",
//   "gesture-smile", "gesture-wink".

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace zz {

// The picture of that name; a null icon for a name not listed above.
QIcon NamedPicture(const QString& name);
// The picture as a pixmap of size x size device-independent pixels, at the screen's pixel ratio.
QPixmap NamedPixmap(const QString& name, int size = 16);
// Every name listed above.
QStringList PictureNames();
// The drawings a name stacks ("person|badge-online"); empty for an unknown name. Two names with the
// same drawings show the same picture.
QString PictureLayers(const QString& name);

// The picture beside a menu item, found by its caption: the "&", blanks at either end and a
// trailing "..." do not count, nor letter case ("S&end Contacts...   " is "send contacts").
// A null icon for a caption that has no picture.
QIcon MenuPicture(const QString& caption);
QString MenuPictureName(const QString& caption);

// The main window's numbered icon list: 3 notice, 4 message, 6 IRC operator, 7 broadcast, 8 away,
// 9 online, 10 offline, 11 channel entered or invitation, 12 file, 13 direct chat, 14 contacts,
// 15 memo, 16 and 17 group closed and open, 18 new group, 19 to 22 the view toggles (everyone, only
// online, flat, groups), 23 to 26 connecting, 27 invisible, 28 entered channel with unread text,
// 29 typing, 30 secure link, 32 direct link, 33 link closed, 34 channel, 35 and 36 join frames,
// 37 channel with unread text, 38 voice call, 41 do not disturb, 42 subscription request.
// An empty name (and a null icon) for another number.
QString IconListName(int number);
QIcon IconListPicture(int number);

// The other numbered picture lists, number to name; empty for a number outside the list.
// The channel list's kinds 1 to 12: 1 plain, 2 private, 3 password, 4 moderated, 5 auditorium,
// 6 invitation only, 7 to 12 the same when full.
QString ChannelKindName(int kind);
// The member list's status icons 1 to 9: 1 spectator, 2 ignored, 3 idle, 4 participant, 5 host,
// 6 owner, 7 IRC operator, 8 away, 9 speaking.
QString MemberPictureName(int icon);
// The who list's status icons 1 to 3: here, away, IRC operator.
QString WhoPictureName(int icon);
// The user details images 1 to 21, in the order of the rows they mark (address, name, operator,
// helper, channels, language, services, away, time, server, registered, sign on, sign off, event,
// owner, host, voice, profile, encryption, remote server, filter).
QString UserDetailsPictureName(int image);
// The group message rows' state icons 1 to 6: delivered, failed, being sent (two frames), waiting
// for a memo (two frames).
QString GroupSendPictureName(int icon);

// The picture of a contact event by its TYPE (any case) and target: messages and notices to a
// target that begins with "$" or is "*" are broadcasts. Empty for an unknown TYPE.
QString EventPictureName(const QString& type, const QString& target = QString());

} // namespace zz
