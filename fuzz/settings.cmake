zz_fuzz(fuzz_settings_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_file_fuzz.cpp LIBS zz_platform)
