#pragma once
// Whether the system reports a network connection, for automatic reconnection.

#include <optional>

namespace platform {

// False only when the system's network service says the machine is disconnected; true when it is
// connected or cannot tell (no network service running).
bool InternetConnected();
// Replaces the system's answer (for tests); nothing gives the system's answer back.
void setInternetConnectedForTesting(std::optional<bool> connected);

} // namespace platform
