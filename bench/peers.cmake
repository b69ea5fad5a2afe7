# The whole program beside irssi and HexChat on the same fake server: a join burst, the idle memory.
zz_bench(bench_peers SOURCES ${CMAKE_CURRENT_LIST_DIR}/peers_bench.cpp LIBS zz_testsupport zz_platform Qt6::Network)
target_compile_definitions(bench_peers PRIVATE ZZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZZ_PROGRAM_PATH="$<TARGET_FILE:zuriziziz>")
add_dependencies(bench_peers zuriziziz)
