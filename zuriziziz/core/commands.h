#pragma once
// The commands that need more than a plain line: a typed raw command, a typed CTCP request and every JOIN,
// which first passes the channel's rating label through the content advisor; and the nickname rules.
// All of them send through the main window's one connection.

#include <QByteArray>
#include <QString>

class QWidget;

namespace zz {

// "/QUOTE": sends the line as typed, also before registration; JOIN and CREATE are refused with a warning.
void SendRawCommand(const QByteArray& line);
// "/CTCP nick request [arguments]" as a PRIVMSG framed by 0x01; PING carries the Unix time.
void SendCtcpRequest(const QByteArray& typedCommand);
// "JOIN #channel [key]": true when it was sent. owner is the window of a denial dialog (null for a typed JOIN).
bool SendJoinChecked(const QByteArray& joinLine, QWidget* owner);
bool HasRatingLabel(const QByteArray& channel);
bool IsValidNick(const QString& nickname, bool quoteAllowed);
QString MarkUtf8Nick(const QString& nickname, bool mark);
QString MakeDefaultName(bool nicknameMode);
// The logon name MakeDefaultName starts from; tests replace it.
void SetLogonNameForTesting(const QString* name);

} // namespace zz
