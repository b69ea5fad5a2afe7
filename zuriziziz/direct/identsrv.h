#pragma once
// The ident server (RFC 1413) of the main window: a plain listening socket, normally on port 113,
// answering one query per connection with the chat connection's user id. It answers only a query
// that names the chat connection's own port pair; any other pair gets "NO-USER", so nobody who can
// reach the port learns the user's login name for connections that are not the chat's.

#include "kit/ipdaemons.h"

#include <QByteArray>

class IRCChat;

class IdentServer : public kit::IPDaemonS {
    Q_OBJECT
public:
    // The longest query line taken; a longer one ends the connection unanswered.
    static constexpr int MaxQueryLength = 1000;

    explicit IdentServer(QObject* parent = nullptr);
    // The answer to one query line (its line end already removed), CR LF included.
    static QByteArray Answer(const QByteArray& Query, const IRCChat* Chat);

private:
    void connected(int ConnectionId, int StatusCode);
    void query(int ConnectionId, const QByteArray& Text, bool EOL);
};
