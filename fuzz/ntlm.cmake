# NTLM token text and the answer to a server's challenge under libFuzzer.
zz_fuzz(fuzz_ntlm SOURCES ${CMAKE_CURRENT_LIST_DIR}/ntlm_fuzz.cpp LIBS zz_core)
