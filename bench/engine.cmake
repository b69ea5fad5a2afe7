zz_bench(bench_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp LIBS zz_core hexwire zz_kit Qt6::Network)
