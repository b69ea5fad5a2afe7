# AES-256 of one voice chunk as the channel voice transport does it, beside OpenSSL in the same run.
zz_bench(bench_voicewire SOURCES ${CMAKE_CURRENT_LIST_DIR}/voicewire_bench.cpp LIBS zz_voicewire OpenSSL::Crypto)
set_target_properties(bench_voicewire PROPERTIES AUTOMOC OFF AUTORCC OFF) # plain C++: no Qt code generation
# The voice player as a real process: how soon a quit ends it while sound plays, and how long after the
# last keepalive it ends by itself. The same program as the test, run on its own to read the figures it
# prints (--gtest_filter='VoipProgram.QuitEnds*:VoipProgram.EndsTen*').
add_executable(bench_voip_process ${CMAKE_SOURCE_DIR}/tests/voip/voip_process_test.cpp)
zz_target_defaults(bench_voip_process)
target_link_libraries(bench_voip_process PRIVATE zz_testsupport zz_voip zz_voicewire)
add_dependencies(bench_voip_process VoIP)
target_compile_definitions(bench_voip_process PRIVATE ZZ_VOIP_PROGRAM="$<TARGET_FILE:VoIP>")
