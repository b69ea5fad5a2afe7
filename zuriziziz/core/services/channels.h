#pragma once

#include "zuriziziz/core/services/guarded.h"

namespace zz::services {

// What core needs of a channel window (frmChannel). The window implements it and is stored in its
// channel slot; core never includes the window's header.
class ChannelWindow : public Guarded {
public:
    // The unread mark: set when a line arrives while the window is not being read.
    virtual bool NewMsg() const { return false; }
    virtual void setNewMsg(bool) {}
    // Applies the skin colour to the window's panes, operator panel and format toolbar.
    virtual void UpdateColor() {}
    // The member list, transcript and input box; null when the window has none (yet).
    virtual FontSizable* IRCMembers() { return nullptr; }
    virtual FontSizable* IRCHistory() { return nullptr; }
    virtual FontSizable* IRCSender() { return nullptr; }
};

} // namespace zz::services
