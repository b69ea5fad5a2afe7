# The contact list: a layout pass and repaint of 2,000 contacts, one event on lists of growing size.
zz_bench(bench_contacts SOURCES ${CMAKE_CURRENT_LIST_DIR}/contacts_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Widgets)
# Private messages from 10,000 senders in one burst through the real socket into the visible list:
# the same program as the test, run on its own to read the figure it prints.
add_executable(bench_contacts_burst ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/replies/replyfixture.cpp ${CMAKE_SOURCE_DIR}/tests/contacts/burst_test.cpp)
zz_target_defaults(bench_contacts_burst)
target_link_libraries(bench_contacts_burst PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                   Qt6::Test)
# Private lines from one contact in one burst through the real socket into its open conversation
# window: the same program as the test, run on its own to read the figure it prints
# (ZZ_BURST_LINES=50000 for the figure of a long flood).
add_executable(bench_conversation_burst ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/conversations/conversationfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/conversations/burst_test.cpp)
zz_target_defaults(bench_conversation_burst)
target_link_libraries(bench_conversation_burst PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                       Qt6::Test)
# 500 contacts coming online from 600 watch replies in one burst through the real socket into the
# visible list: the same program as the test, run on its own to read the figure it prints
# (--gtest_filter=AlertsTest.FiveHundredContactsOnlineInOneBurstAreShownAtOnce).
add_executable(bench_watch_burst ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/replies/replyfixture.cpp ${CMAKE_SOURCE_DIR}/tests/mainwindow/alerts_test.cpp)
zz_target_defaults(bench_watch_burst)
target_link_libraries(bench_watch_burst PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                Qt6::Test)
