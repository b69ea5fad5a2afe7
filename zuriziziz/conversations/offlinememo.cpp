#include "zuriziziz/conversations/offlinememo.h"

#include "zuriziziz/conversations/memos.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/services/mainwindow.h"

namespace zz {

void SendMemo(const QByteArray& Nickname, const QByteArray& Text) {
    if (IRCChat* c = services::frmMain().IRCChat()) c->Send(MemoSendLine(Nickname, Text));
}

} // namespace zz
