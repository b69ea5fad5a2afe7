#pragma once
// A shared library loaded on its first use, so a session that never needs it never maps it (each
// library costs memory from the moment it is loaded). A function that cannot be found runs as a
// stand-in that does nothing and returns zero (a null pointer, false, 0), which every caller already
// takes as the call's failure.
//
//   ZZ_LAZY_CALL("libcrypto.so.3", RAND_bytes)(buffer, size)
//
// The library's header declares the function as usual; only its address is looked up, once per call
// site.

#include <type_traits>

namespace platform {

// The symbol's address in the library, loading it first; null when either cannot be found.
void* lazySymbol(const char* library, const char* name);

template <class F>
struct LazyFailure;
#define ZZ_LAZY_FAILURE(params, except)                                                            \
    template <class R, class... A>                                                                  \
    struct LazyFailure<R params except> {                                                           \
        static R call params except {                                                               \
            if constexpr (!std::is_void_v<R>) return R{};                                           \
        }                                                                                           \
    };
ZZ_LAZY_FAILURE((A...), )
ZZ_LAZY_FAILURE((A..., ...), )
ZZ_LAZY_FAILURE((A...), noexcept)
ZZ_LAZY_FAILURE((A..., ...), noexcept)
#undef ZZ_LAZY_FAILURE

template <class F>
F* lazyFunction(const char* library, const char* name) {
    static_assert(std::is_function_v<F>);
    void* found = lazySymbol(library, name);
    return found ? reinterpret_cast<F*>(found) : &LazyFailure<F>::call;
}

} // namespace platform

#define ZZ_LAZY_CALL(library, fn)                                                                   \
    ([] {                                                                                           \
        static auto* const f = ::platform::lazyFunction<std::remove_pointer_t<decltype(&::fn)>>(library, #fn); \
        return f;                                                                                   \
    }())
