# The CPU that the blink of 50,000 waiting senders' rows uses over 10 s in the visible list.
zz_bench(bench_blink SOURCES ${CMAKE_CURRENT_LIST_DIR}/blink_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Widgets)
