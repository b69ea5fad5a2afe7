zz_fuzz(fuzz_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_fuzz.cpp LIBS zz_core hexwire)
