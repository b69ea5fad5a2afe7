# Appending coded lines to one transcript with trimming active.
zz_bench(bench_chattext SOURCES ${CMAKE_CURRENT_LIST_DIR}/chattext_bench.cpp LIBS zz_chattext Qt6::Widgets)
