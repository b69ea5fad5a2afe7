# The who list: a WHO reply of 10,000 users through the socket into the visible window.
zz_bench(bench_wholist SOURCES ${CMAKE_CURRENT_LIST_DIR}/wholist_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
