# The machine policy file and stored protected values under libFuzzer.
zz_fuzz(fuzz_policy SOURCES ${CMAKE_CURRENT_LIST_DIR}/policy_fuzz.cpp LIBS zz_platform)
