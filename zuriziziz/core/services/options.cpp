/*
 * Hands out the plugged-in options object, checked on each call, so once that object is destroyed
 * callers get the built-in default again.
 */
#include "zuriziziz/core/services/options.h"

namespace zz::services {

namespace {
Options& fallbackOptions() {
    static Options o;
    return o;
}
GuardedPtr<Options>& currentOptions() {
    static GuardedPtr<Options> p;
    return p;
}
} // namespace

Options& options() {
    Options* p = currentOptions().get();
    return p ? *p : fallbackOptions();
}

void SetOptions(Options* impl) {
    currentOptions() = GuardedPtr<Options>(impl);
}

} // namespace zz::services
