#pragma once

#include "zuriziziz/core/services/guarded.h"

#include <functional>

namespace zz::services {

// What core needs of the status window (frmStatus). The window side may load the window, hidden,
// when one of these is first called.
class StatusWindow : public Guarded {
public:
    // Applies the skin colour to the back panel, format toolbar and label.
    virtual void UpdateColor() {}
    // The status transcript and input box; null when there are none.
    virtual FontSizable* IRCHistory() { return nullptr; }
    virtual FontSizable* IRCSender() { return nullptr; }
};

// The status window in use; a do-nothing one until the window side plugs its own in.
StatusWindow& frmStatus();
// Plugs in the status window (nullptr goes back to the do-nothing one). Held guarded.
void SetStatusWindow(StatusWindow* window);
// How to load the status window when it is first referred to and none is plugged in.
void SetStatusWindowLoader(std::function<StatusWindow*()> loader);

} // namespace zz::services
