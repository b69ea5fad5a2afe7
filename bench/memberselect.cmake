# The member menu's enabling and the operator panel's captions under a WHO burst into a visible window.
zz_bench(bench_memberselect SOURCES ${CMAKE_CURRENT_LIST_DIR}/memberselect_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
