# The channel list: 20,000 channels filled, sorted and filtered, and a refresh through the socket.
zz_bench(bench_channellist SOURCES ${CMAKE_CURRENT_LIST_DIR}/channellist_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
# 50,000 LISTX rows, each with its rating label, through the real socket into the visible list of the
# main window: the same program as the test, run on its own to read the figure it prints
# (--gtest_filter='*Labelled*').
add_executable(bench_channellist_labels ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/replies/replyfixture.cpp ${CMAKE_SOURCE_DIR}/tests/serverviews/channellist_test.cpp)
zz_target_defaults(bench_channellist_labels)
target_link_libraries(bench_channellist_labels PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                       Qt6::Test)
