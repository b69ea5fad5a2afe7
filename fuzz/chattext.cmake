# The rich text reader and the transcript's reading of coded text under libFuzzer.
zz_fuzz(fuzz_rtf SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtf_fuzz.cpp LIBS zz_chattext)
zz_fuzz(fuzz_transcript SOURCES ${CMAKE_CURRENT_LIST_DIR}/transcript_fuzz.cpp LIBS zz_chattext)
