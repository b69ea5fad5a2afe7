#pragma once
// Reaches into the engine for tests: feed lines straight to the parser and set the connection state.

#include "zuriziziz/core/ircchat.h"

#include <QByteArray>

struct IRCChatProbe {
    static void setStatus(IRCChat& c, int32_t status) { c.status_ = status; }
    static void setMyNickname(IRCChat& c, const QByteArray& nick) { c.myNickname_ = nick; }
    // A received line as the pump takes it, line end and all.
    static void take(IRCChat& c, QByteArray line) { c.takeLine(line); }
    static QByteArray namesChannel(const IRCChat& c) { return c.namesChannel_; }
    static bool ntlmActive(const IRCChat& c) { return c.ntlmActive_; }
};
