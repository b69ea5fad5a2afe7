# ZZ_SANITIZE: every target of our own and the tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize builds and runs them). Any undefined behaviour ends the
# process, so a report can never scroll by unnoticed.
option(ZZ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ZZ_SANITIZE)
    set(zz_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${zz_sanitize_flags})
    add_link_options(-fsanitize=address,undefined)
endif()
