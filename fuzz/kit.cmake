# The socket kit's proxy handshakes and line cutting, over loopback, under libFuzzer.
zz_fuzz(fuzz_socket SOURCES ${CMAKE_CURRENT_LIST_DIR}/socket_fuzz.cpp LIBS zz_kit)
