# Benchmarks of the shared text procedures on lines as the server sends them.
zz_bench(bench_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp LIBS zz_core)
