/*
 * Hands a memo to the main window's connection as one command line, worded for the kind of server;
 * without a connection object the memo is dropped silently.
 */
#include "zuriziziz/conversations/offlinememo.h"

#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"

namespace zz {

void SendMemo(const QByteArray& Nickname, const QByteArray& Text) {
    IRCChat* c = services::frmMain().IRCChat();
    if (!c) return;
    if (State().ServerLevel == 2)
        c->Send("MEMO SEND " + Nickname + " :" + Text);
    else
        c->Send("MEMOSERV SENDX " + Nickname + ' ' + Text);
}

} // namespace zz
