#pragma once
// For targets that keep state across inputs: nearly every input then ends with more heap blocks than it
// began with, and libFuzzer's leak check after such an input (a scan of the whole heap) costs far more than
// the input. Their options turn that check off (-detect_leaks=0), and they scan the heap here instead.
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

// Scans the heap for leaks at every so many calls; a leak is reported and fails the run.
inline void checkLeaksEvery(unsigned calls) {
    static unsigned count = 0;
    if (++count % calls == 0 && __lsan_do_recoverable_leak_check() != 0) std::abort();
}
