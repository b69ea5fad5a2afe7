#pragma once
// Whether a key is held down now, by its Windows virtual-key code (the codes the push-to-talk setting
// stores). On X11 this is the desktop's key state, whatever window has the focus; elsewhere only the keys
// pressed in this program's own windows are seen, so push-to-talk works only while it has the focus.

#include <functional>
#include <optional>

namespace platform {

// True while the key is down; empty when the code names no key this platform knows.
std::optional<bool> VirtualKeyDown(int virtualKey);

// Tests answer the key state themselves (an empty function goes back to the desktop's).
void SetKeyStateForTests(std::function<bool(int virtualKey)> query);

} // namespace platform
