# The codecs, the address parser, masks, tokens and the formatting-code parsers under libFuzzer.
zz_fuzz(fuzz_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_fuzz.cpp LIBS zz_core)
