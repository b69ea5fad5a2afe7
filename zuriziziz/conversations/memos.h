#pragma once
// Offline memos. Two dialects: a memo server (ServerLevel 2) takes "MEMO ..." commands and answers
// with numeric replies; every other server kind has a memo service, the pseudo-user MEMOSERV, that
// takes commands ending in X and answers with notices whose first word is a three-digit code.
// The line builders below are the one place that spells either dialect.

#include <QByteArray>
#include <QByteArrayList>

namespace zz {

// The dialect of the server the connection talks to: true for a memo server.
bool MemoServerDialect();

// "MEMO SEND nick :text" or "MEMOSERV SENDX nick text".
QByteArray MemoSendLine(const QByteArray& Nickname, const QByteArray& Text);
// One memo to several recipients: on a memo server lines of at most 16 nicknames, each followed by
// ","; on a memo service one line per nickname.
QByteArrayList MemoGroupLines(const QByteArrayList& Nicknames, const QByteArray& Text);
QByteArray MemoListLine();
QByteArray MemoReadLine(const QByteArray& Id);
QByteArray MemoDeleteLine(const QByteArray& Id);
QByteArray MemoPurgeLine();

// Sends one memo to an offline contact and keeps it as the pending memo (LastSentNick and
// LastSentText) for its result. Text is one line, its lines joined with backslash-n.
void SendOfflineMemo(const QByteArray& Nickname, const QByteArray& Text);

// The nickname password is needed for memos (the memo server's reply or the memo service's code):
// the password prompt, modal while a memo waits, which goes again unless the user cancelled.
void MemoPasswordNeeded(bool MemoServer);

// A code notice from the memo service (Message is the notice text, its first word the code).
void HandleMemoServiceCode(const QByteArray& Message);

// One tick of the main window's memo timer: at most one memo command.
void MemoTimerTick();

} // namespace zz
