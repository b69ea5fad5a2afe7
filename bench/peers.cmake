# The whole program beside irssi and HexChat on the same fake server: a join burst, the idle memory.
zz_bench(bench_peers SOURCES ${CMAKE_CURRENT_LIST_DIR}/peers_bench.cpp LIBS zz_testsupport zz_platform Qt6::Network)
target_compile_definitions(bench_peers PRIVATE ZZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZZ_PROGRAM_PATH="$<TARGET_FILE:zuriziziz>")
add_dependencies(bench_peers zuriziziz)
# How long each real peer of the test harness takes to start (ngircd, inspircd, dante, tinyproxy, weechat): the
# harness's own tests, run on their own to read the figures they print.
add_executable(bench_peer_starts ${CMAKE_SOURCE_DIR}/tests/harness/servers_test.cpp
               ${CMAKE_SOURCE_DIR}/tests/harness/proxies_test.cpp ${CMAKE_SOURCE_DIR}/tests/harness/weechat_test.cpp)
zz_target_defaults(bench_peer_starts)
target_link_libraries(bench_peer_starts PRIVATE zz_testsupport)
