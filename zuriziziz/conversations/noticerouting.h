#pragma once
// The main window's router of NOTICE lines: server-like and ignored senders dropped, the nickname
// service's code notices as message boxes, the memo service's to the memo protocol, other services
// text to the status window, profile replies to the waiting user-details window, and every other
// notice to a conversation, channel or status window or the contact list, as Display/Notices says.
// Beside it the handlers of reply 401, reply 976 and PONG.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class IRCChat;
class QObject;

namespace zz {

void ConnectNoticeRouting(IRCChat* chat, QObject* owner);

// The services' pseudo-user a sender is: "NICKSERV", "MEMOSERV" or "CHANSERV" when the nickname
// is one of them and its address (from the line's prefix, cached) is at the services' host; else
// empty. A nickname alone is never enough: anyone may take one while services are away.
QByteArray ServicesName(const QByteArray& Nickname);
// The host is where the network's services live: it matches the General/ServicesHost mask, or it
// is the server's own name.
bool IsServicesHost(QByteArrayView Host);

// The handler of one NOTICE, as the engine raises it.
void RouteNotice(const QByteArray& Nickname, const QByteArray& Target, const QByteArray& Message);

// Offers one display line to an open window while Display/Notices is 2; true when one took it.
bool ProcessNotice(const QString& Message);

// Reply 401 for a nickname: the group message window while it is sending, else the contact list.
void RouteNoSuchNick(const QByteArray& Nickname);
// Reply 976: the server could not deliver a private line.
void RouteCannotSendToNick(const QByteArray& Nickname, const QByteArray& OriginalMessage);
void RoutePong();

} // namespace zz
