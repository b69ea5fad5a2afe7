# 3,000 lines whose replies open boxes that nobody answers, then a PING, through the real socket into the
# main window: how long until the PING is answered. The same program as the test, run on its own to read
# the figure it prints (--gtest_filter='*PingIsStillAnswered*').
add_executable(bench_reply_boxes ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/replies/replyfixture.cpp ${CMAKE_SOURCE_DIR}/tests/replies/replies_test.cpp)
zz_target_defaults(bench_reply_boxes)
target_link_libraries(bench_reply_boxes PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Test)
