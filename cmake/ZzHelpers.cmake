# Shared build rules: warnings, the byte-string guard, and the test and benchmark helpers.

set(ZZ_WARNINGS -Wall -Wextra)

# Applies the project's compile rules to a target of our own code.
function(zz_target_defaults target)
    target_compile_options(${target} PRIVATE ${ZZ_WARNINGS})
    # A byte string must be decoded on purpose, never converted implicitly.
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_BYTEARRAY QT_NO_CAST_TO_ASCII
                                                 QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# The sound module is loaded, not linked: whatever may play a sound needs it built.
function(zz_needs_audio_module target)
    if(TARGET zz_qtaudio)
        add_dependencies(${target} zz_qtaudio)
    endif()
endfunction()

# zz_library(name [SHARED|STATIC] SOURCES ... [LIBS ...] [PUBLIC_INCLUDE dir])
function(zz_library name)
    cmake_parse_arguments(A "SHARED;STATIC" "" "SOURCES;LIBS;INCLUDE" ${ARGN})
    set(kind STATIC)
    if(A_SHARED)
        set(kind SHARED)
    endif()
    add_library(${name} ${kind} ${A_SOURCES})
    zz_target_defaults(${name})
    if(A_INCLUDE)
        target_include_directories(${name} PUBLIC ${A_INCLUDE})
    else()
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    endif()
    target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# zz_test(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [SERIAL])
# One GoogleTest binary; every test case becomes its own CTest test, run in its own process
# with a fresh temporary HOME (see tests/support/testmain.cpp); scripts/run-tests also runs the
# binary whole, shuffled. LABELS outside-servers marks tests that depend on servers this machine does
# not run: only they get a second run when they fail.
function(zz_test name)
    cmake_parse_arguments(A "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    zz_target_defaults(${name})
    target_link_libraries(${name} PRIVATE zz_testsupport ${A_LIBS})
    zz_needs_audio_module(${name})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 120)
    endif()
    # The source and build folders reach the tests through zz_testsupport (see tests/support/testenv.cpp).
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
              TIMEOUT ${A_TIMEOUT})
    if(A_LABELS)
        list(APPEND props LABELS "${A_LABELS}")
    endif()
    if(A_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# zz_bench(name SOURCES ... [LIBS ...])
function(zz_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    zz_target_defaults(${name})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_LIBS})
    zz_needs_audio_module(${name})
endfunction()

# zz_fuzz(name SOURCES ... [LIBS ...])
function(zz_fuzz name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    zz_target_defaults(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    add_dependencies(zz_fuzz_all ${name})
endfunction()
