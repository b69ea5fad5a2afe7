/*
 * Opens each library once, under a lock, and looks the symbol up anew on each call.
 */
#include "platform/lazylibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

void* lazySymbol(const char* library, const char* name) {
    static std::mutex lock;
    static std::unordered_map<std::string, void*> loaded;
    void* handle = nullptr;
    {
        const std::lock_guard<std::mutex> hold(lock);
        // A failed dlopen leaves its null entry here, so that load is not tried again.
        auto [at, added] = loaded.try_emplace(library, nullptr);
        if (added) at->second = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        handle = at->second;
    }
    return handle ? dlsym(handle, name) : nullptr;
}

} // namespace platform
