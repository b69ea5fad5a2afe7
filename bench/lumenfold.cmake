# GSM 6.10 coding of one voice chunk, the work behind every recorded and every played 0.2 s.
zz_bench(bench_lumenfold SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumenfold_bench.cpp LIBS lumenfold)
set_target_properties(bench_lumenfold PROPERTIES AUTOMOC OFF AUTORCC OFF) # plain C++: no Qt code generation
