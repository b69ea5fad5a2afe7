zz_bench(bench_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp LIBS zz_core hexwire zz_kit Qt6::Network)
# How long the engine waits on a server that stays silent, never answers the probe or never welcomes (the
# tests' hundredth of the real waits). The same program as the test, run on its own to read the figures it
# prints (--gtest_filter='EngineLife.ASilentServer*:EngineLife.AServerThatNeverAnswers*').
add_executable(bench_engine_life ${CMAKE_SOURCE_DIR}/tests/engine/connectionlife_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/engine/eventlog.h)
zz_target_defaults(bench_engine_life)
target_link_libraries(bench_engine_life PRIVATE zz_testsupport zz_core hexwire)
