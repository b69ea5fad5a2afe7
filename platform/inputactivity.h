#pragma once
// Whether the user touched the keyboard or the mouse, as the desktop reports it for the whole
// screen (not only for this program's windows).

#include <optional>

namespace platform {

// True when a key is held down now, or any key, button or pointer input reached the desktop since
// the previous call; false when neither. Empty where the desktop cannot tell (a platform other than
// X11, or an X server without the needed extensions): the caller then relies on the input events of
// its own windows.
std::optional<bool> InputSincePreviousQuery();

} // namespace platform
