# Channel voice through the relay: the receive path (check, decrypt, re-pack, to a player) and the send path
# per datagram, and one chunk from capture to the relay on a private sound server.
if(TARGET zz_testsupport)
    zz_bench(bench_voicerelay SOURCES ${CMAKE_CURRENT_LIST_DIR}/voicerelay_bench.cpp
             LIBS zz_core hexwire lumenfold zz_kit zz_testsupport Qt6::Network OpenSSL::Crypto)
endif()
