# GSM 6.10 coding of one voice chunk, the work behind every recorded and every played 0.2 s.
zz_bench(bench_lumenfold SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumenfold_bench.cpp LIBS lumenfold)
set_target_properties(bench_lumenfold PROPERTIES AUTOMOC OFF AUTORCC OFF) # plain C++: no Qt code generation
# Recording and playing through a private PulseAudio server: how long a recording call lasts, the time between
# its chunks, and how soon a recording asked for while playing returns. The same program as the test, run on
# its own to read the figures it prints (--gtest_filter='LumenfoldAudio.*').
add_executable(bench_lumenfold_audio ${CMAKE_SOURCE_DIR}/tests/lumenfold/audio_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/lumenfold/soundcheck.cpp)
zz_target_defaults(bench_lumenfold_audio)
target_link_libraries(bench_lumenfold_audio PRIVATE zz_testsupport lumenfold)
