#pragma once
// The end of the desktop session or a request to end the program from outside (SIGTERM, SIGHUP,
// SIGINT) reaches the program as one call on the user-interface thread, so it can save and end in
// order instead of dying.

#include <functional>

namespace platform {

// Calls handler (on the thread that called this, from its event loop) once per request. A second
// call replaces the handler. Needs a running Qt application object.
void onTerminationRequest(std::function<void()> handler);

} // namespace platform
