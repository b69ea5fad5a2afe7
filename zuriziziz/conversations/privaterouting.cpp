#include "zuriziziz/conversations/privaterouting.h"

#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/mainwindow/frmmain.h"

namespace zz {

namespace {
void queue(const QByteArray& nick, const char* type, const QByteArray& target, const QByteArray& text) {
    frmMain* main = MainForm();
    if (!main || !main->BuddyList || nick.isEmpty()) return;
    // Client-to-client requests are not private text.
    if (text.startsWith('\x01')) return;
    const QByteArray line = nick + ' ' + type + ' ' + target + ' ' + text;
    main->BuddyList->AddEvent(WidenBytes(nick), WidenBytes(line));
}
} // namespace

void ConnectPrivateRouting(IRCChat* chat, QObject* owner) {
    QObject::connect(chat, &IRCChat::PrivMsg, owner,
                     [](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
                         if (toYou) queue(nick, "PRIVMSG", target, message);
                     });
    QObject::connect(chat, &IRCChat::Notice, owner,
                     [](QByteArray& nick, QByteArray& target, QByteArray& message, bool& toYou) {
                         // Notices of the server itself have no nickname with a user part.
                         if (toYou && !nick.contains('.')) queue(nick, "NOTICE", target, message);
                     });
}

} // namespace zz
