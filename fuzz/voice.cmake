# Voice datagrams, the player's receive path, decrypted payloads and the cipher under libFuzzer.
zz_fuzz(fuzz_voice SOURCES ${CMAKE_CURRENT_LIST_DIR}/voice_fuzz.cpp LIBS zz_voip zz_voicewire)
