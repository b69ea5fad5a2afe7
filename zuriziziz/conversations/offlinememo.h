#pragma once
// Memos to contacts who are offline, in the dialect of the server: a memo server takes
// "MEMO SEND", any other server kind has a memo service that takes "MEMOSERV SENDX".

#include <QByteArray>

namespace zz {

// Sends one memo. Text is one line; several lines come joined with the two characters "\n".
void SendMemo(const QByteArray& Nickname, const QByteArray& Text);

} // namespace zz
