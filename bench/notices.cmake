# A notice burst through the socket into a visible channel window.
zz_bench(bench_notices SOURCES ${CMAKE_CURRENT_LIST_DIR}/notices_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
