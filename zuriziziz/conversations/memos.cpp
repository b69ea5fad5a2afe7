/*
 * Builds, sends and follows up offline memos in either command dialect. One memo at a time is
 * pending in LastSentNick and LastSentText: SendOfflineMemo fills them, a password request sends
 * them again, and a result or a cancelled prompt clears them unless a group message is open. Ids
 * of incoming memos wait in MemoReadQueue, which the service's end of list empties at once and
 * MemoTimerTick empties one per tick on a memo server. The text of a memo read from the service
 * collects in MemoTextBuffer over several notices before it goes to the contact list.
 */
#include "zuriziziz/conversations/memos.h"

#include "platform/messagebox.h"
#include "zuriziziz/contacts/buddylist.h"
#include "zuriziziz/conversations/frmgroupmsg.h"
#include "zuriziziz/core/codecs.h"
#include "zuriziziz/core/ircchat.h"
#include "zuriziziz/core/module1.h"
#include "zuriziziz/core/programstate.h"
#include "zuriziziz/core/services/mainwindow.h"
#include "zuriziziz/core/settings.h"
#include "zuriziziz/mainwindow/frmmain.h"
#include "zuriziziz/options/frmauth.h"

#include <QLabel>
#include <QPointer>

namespace zz {

namespace {

constexpr int GroupLineLimit = 16;

// Without a connection object the line is dropped silently; callers get no sign that nothing went
// out.
void send(const QByteArray& line) {
    if (IRCChat* chat = services::frmMain().IRCChat()) chat->Send(line);
}

::BuddyList* contacts() {
    frmMain* main = MainForm();
    return main ? main->BuddyList : nullptr;
}

void forgetPendingMemo() {
    State().LastSentNick.clear();
    State().LastSentText.clear();
}

} // namespace

// The resend follows MemoServer, the dialect of the reply that asked for the password, and not the
// current ServerLevel. A false result from PromptModal leaves the memo pending; a cancelled prompt
// forgets it.
void MemoPasswordNeeded(bool MemoServer) {
    ProgramState& st = State();
    st.NickPasswordRequested = true;
    // One prompt at a time: a request that comes while it is open changes nothing and sends nothing,
    // or each answer without a password would draw the next request.
    if (AuthPromptOpen()) return;
    frmAuth* auth = AuthForm();
    auth->Label1->setText(
        QStringLiteral("You must supply your nickname password to send or receive offline messages."));
    // With no memo waiting there is nothing to send after the answer, so the prompt need not be
    // modal and the function ends here.
    if (st.LastSentNick.isEmpty() || st.LastSentText.isEmpty()) {
        auth->Prompt();
        return;
    }
    if (!auth->PromptModal()) return;
    // Other lines were handled while the prompt was open; the pending memo is read afresh.
    if (State().AuthCancelled) {
        forgetPendingMemo();
        return;
    }
    if (State().LastSentNick.isEmpty() || State().LastSentText.isEmpty()) return;
    if (MemoServer)
        send("MEMO SEND " + State().LastSentNick + " :" + State().LastSentText);
    else
        send("MEMOSERV SENDX " + State().LastSentNick + ' ' + State().LastSentText);
}

namespace {

void notDelivered() {
    ProgramState& st = State();
    if (st.GroupMsgOpen) return;
    // Nothing pending: there is no recipient to tell.
    if (st.LastSentNick.isEmpty()) return;
    // The nickname is copied out first, because forgetPendingMemo clears the field it comes from.
    const QString nick = WidenBytes(st.LastSentNick);
    forgetPendingMemo();
    if (::BuddyList* list = contacts())
        list->Notice(nick, QStringLiteral("\x02\x03"
                                          "4The message could not be delivered to the recipient."));
}

// Word 2 of the line is the memo id, word 3 the sender and word 4 the state. A line whose state is
// neither deleted, unread nor read is ignored.
void listLine(const QByteArray& message) {
    ProgramState& st = State();
    const QByteArray state = NextToken(message, 4).toUpper();
    if (state == "*DELETED*") {
        // The flag lets only the first deleted line send the purge: three such lines in one list
        // still give one command.
        if (!st.MemoPurgeSent) {
            st.MemoPurgeSent = true;
            send(MemoPurgeLine());
        }
        return;
    }
    if (state != "*UNREAD*" && state != "*READ*") return;
    const QByteArray id = StripLeadingColon(NextToken(message, 2));
    if (id.isEmpty()) return;
    // The id is queued before the sender is checked, so a memo kept off the contact list by
    // OnlyFromBuddy is read all the same.
    st.MemoReadQueue.append(id);
    const QString sender = WidenBytes(NextToken(message, 3));
    ::BuddyList* list = contacts();
    if (!list || sender.isEmpty()) return;
    if (list->IsInList(sender) || !AppSettings.OnlyFromBuddy) {
        list->AddUser(sender, false, false, false);
        list->MemoIDs(sender, WidenBytes(id));
    }
}

} // namespace

bool MemoServerDialect() {
    return State().ServerLevel == 2;
}

QByteArray MemoSendLine(const QByteArray& Nickname, const QByteArray& Text) {
    if (MemoServerDialect()) return "MEMO SEND " + Nickname + " :" + Text;
    return "MEMOSERV SENDX " + Nickname + ' ' + Text;
}

QByteArrayList MemoGroupLines(const QByteArrayList& Nicknames, const QByteArray& Text) {
    QByteArrayList lines;
    if (!MemoServerDialect()) {
        for (const QByteArray& nick : Nicknames)
            lines << "MEMOSERV SENDX " + nick + ' ' + Text;
        return lines;
    }
    QByteArray list;
    int count = 0;
    for (const QByteArray& nick : Nicknames) {
        list += nick + ',';
        // Twenty nicknames give one line of 16 and, after the loop, one of 4.
        if (++count == GroupLineLimit) {
            lines << "MEMO SEND " + list + " :" + Text;
            list.clear();
            count = 0;
        }
    }
    // After exactly 16 nicknames the list is empty again, so no command without recipients is
    // built; an empty input gives no lines at all.
    if (!list.isEmpty()) lines << "MEMO SEND " + list + " :" + Text;
    return lines;
}

QByteArray MemoListLine() {
    return MemoServerDialect() ? QByteArrayLiteral("MEMO LIST") : QByteArrayLiteral("MEMOSERV LISTX");
}

QByteArray MemoReadLine(const QByteArray& Id) {
    return (MemoServerDialect() ? "MEMO READ " : "MEMOSERV READX ") + Id;
}

QByteArray MemoDeleteLine(const QByteArray& Id) {
    return (MemoServerDialect() ? "MEMO DELETE " : "MEMOSERV DELX ") + Id;
}

QByteArray MemoPurgeLine() {
    return MemoServerDialect() ? QByteArrayLiteral("MEMO PURGE") : QByteArrayLiteral("MEMOSERV PURGEX");
}

void SendOfflineMemo(const QByteArray& Nickname, const QByteArray& Text) {
    ProgramState& st = State();
    // The fields are set before the send and overwrite an earlier memo, so a later result or
    // password request concerns the last memo only.
    st.LastSentNick = Nickname;
    st.LastSentText = Text;
    if (MemoServerDialect()) st.MemoSendPendingFlag = true;
    send(MemoSendLine(Nickname, Text));
}

// Codes 180, 181 and 182 are the start, the lines and the end of a list; 183, 184 and 185 do the
// same for the text of one memo, so their order matters. A first word that is no number converts
// to 0 and is ignored.
void HandleMemoServiceCode(const QByteArray& Message) {
    ProgramState& st = State();
    const QByteArray code = NextToken(Message, 1);
    const QByteArray text = StripLeadingColon(NextToken(Message, 2, true));
    const int number = code.toInt();
    switch (number) {
    case 123:
        MemoPasswordNeeded(false);
        return;
    case 102:
    case 125:
    case 126:
        notDelivered();
        return;
    case 186:
        if (st.GroupMsgOpen) {
            if (frmGroupMsg* group = GroupMsgFormIfLoaded())
                group->MemoStatus(WidenBytes(NextToken(Message, 9).split(',').value(0)), true);
        } else {
            forgetPendingMemo();
        }
        return;
    case 173:
        send("MEMOSERV LISTX");
        return;
    case 180:
        st.MemoReadQueue.clear();
        return;
    case 181:
        listLine(Message);
        return;
    case 182: {
        // Read at once; the queue is emptied so the memo timer never reads them again.
        const QByteArrayList ids = std::exchange(st.MemoReadQueue, QByteArrayList());
        for (const QByteArray& id : ids)
            send("MEMOSERV READX " + id);
        return;
    }
    // If the third word here is bob, a 184 with "hi" and a 185 with "there" leave "bob hi\nthere"
    // in the buffer: the first word is the sender, the rest is the memo.
    case 183:
        st.MemoTextBuffer = NextToken(Message, 3) + ' ';
        return;
    case 184:
        // This appends a backslash and an n, not a line break, so the finished memo stays on one
        // line.
        st.MemoTextBuffer += text + "\\n";
        return;
    case 185: {
        st.MemoTextBuffer += text;
        const QByteArray memo = st.MemoTextBuffer;
        const QByteArray sender = NextToken(memo, 1);
        IRCChat* chat = services::frmMain().IRCChat();
        ::BuddyList* list = contacts();
        if (!chat || !list || sender.isEmpty()) return;
        list->AddEvent(WidenBytes(sender),
                       WidenBytes(sender + " MEMO " + chat->MyNickname() + ' ' + NextToken(memo, 2, true)), true);
        return;
    }
    default:
        return;
    }
}

// Reads go before deletes: MemoDeleteQueue is touched only when MemoReadQueue is empty.
void MemoTimerTick() {
    ProgramState& st = State();
    if (!st.MemoReadQueue.isEmpty()) {
        if (MemoServerDialect()) {
            send(MemoReadLine(st.MemoReadQueue.takeFirst()));
            return;
        }
        // A memo service's list is still arriving: its end reads the memos, and deleting waits.
        return;
    }
    if (!st.MemoDeleteQueue.isEmpty()) send(MemoDeleteLine(st.MemoDeleteQueue.takeFirst()));
}

} // namespace zz
