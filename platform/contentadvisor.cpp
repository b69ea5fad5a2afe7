/*
 * Holds one process-wide advisor pointer, null until set; the installed object must outlive its
 * use here.
 */
#include "platform/contentadvisor.h"

namespace platform {

namespace {
ContentAdvisor*& installed() {
    static ContentAdvisor* a = nullptr;
    return a;
}
} // namespace

ContentAdvisor* Advisor() {
    return installed();
}

void setContentAdvisorForTesting(ContentAdvisor* advisor) {
    installed() = advisor;
}

} // namespace platform
