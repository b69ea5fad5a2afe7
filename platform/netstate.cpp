/*
 * Answers from the test override when one is set, else from Qt's reachability.
 */
#include "platform/netstate.h"

#include <QNetworkInformation>

namespace platform {

namespace {
std::optional<bool>& overrideState() {
    static std::optional<bool> state;
    return state;
}
} // namespace

bool InternetConnected() {
    if (overrideState()) return *overrideState();
    // Static, so the backend is loaded once, on the first call without an override; a failed load
    // is remembered and counts as connected.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (!loaded || !QNetworkInformation::instance()) return true;
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void setInternetConnectedForTesting(std::optional<bool> connected) {
    overrideState() = connected;
}

} // namespace platform
