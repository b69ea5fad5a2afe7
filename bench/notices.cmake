# A notice burst through the socket into a visible channel window.
zz_bench(bench_notices SOURCES ${CMAKE_CURRENT_LIST_DIR}/notices_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
# The real program under Xvfb: how long the alert of a stranger's message stands before it goes. The same
# program as the test, run on its own to read the figure it prints (--gtest_filter='*SlidesUpTheAlert*').
add_executable(bench_program_alert ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/mainwindow/xdisplay.cpp ${CMAKE_SOURCE_DIR}/tests/mainwindow/program_test.cpp)
zz_target_defaults(bench_program_alert)
target_link_libraries(bench_program_alert PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                  X11::X11 Qt6::Test)
add_dependencies(bench_program_alert zuriziziz)
