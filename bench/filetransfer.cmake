# File transfer over loopback: receiving 1 GiB beside a plain socket copy, and sending at the pump's rate,
# with the resident memory through both; a gtest program of its own, run to read the figures it prints.
add_executable(bench_filetransfer ${CMAKE_SOURCE_DIR}/tests/mainwindow/mainfixture.cpp
               ${CMAKE_SOURCE_DIR}/tests/conversations/conversationfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/filetransfer_bench.cpp)
zz_target_defaults(bench_filetransfer)
target_link_libraries(bench_filetransfer PRIVATE zz_testsupport "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire
                                                 Qt6::Test)
