# Server lines through the engine into the main window and the windows they open, under libFuzzer.
zz_fuzz(fuzz_mainwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainwindow_fuzz.cpp
        LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire)
# The same with every line a CTCP request or reply.
zz_fuzz(fuzz_ctcp SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainwindow_fuzz.cpp
        LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire)
target_compile_definitions(fuzz_ctcp PRIVATE ZZ_FUZZ_CTCP)
