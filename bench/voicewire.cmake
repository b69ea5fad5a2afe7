# AES-256 of one voice chunk as the channel voice transport does it, beside OpenSSL in the same run.
zz_bench(bench_voicewire SOURCES ${CMAKE_CURRENT_LIST_DIR}/voicewire_bench.cpp LIBS zz_voicewire OpenSSL::Crypto)
set_target_properties(bench_voicewire PROPERTIES AUTOMOC OFF AUTORCC OFF) # plain C++: no Qt code generation
