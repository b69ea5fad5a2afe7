# ZZ_SANITIZE: every target of our own and the tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize builds and runs them). Any undefined behaviour ends the
# process, so a report can never scroll by unnoticed.
option(ZZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ZZ_SANITIZE)
    set(zz_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${zz_sanitize_flags})
    add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer and fuzz builds are for finding faults, not for speed: -O1 (as the sanitizers advise) and
# line tables only, enough for every report to name files and lines, compile much faster than -O2 -g.
if((ZZ_SANITIZE OR ZZ_FUZZ))
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()
