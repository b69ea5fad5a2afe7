# The channel list: 20,000 channels filled, sorted and filtered, and a refresh through the socket.
zz_bench(bench_channellist SOURCES ${CMAKE_CURRENT_LIST_DIR}/channellist_bench.cpp
         LIBS "$<LINK_GROUP:RESCAN,${ZZ_PROGRAM_LIBS}>" hexwire Qt6::Network Qt6::Widgets)
