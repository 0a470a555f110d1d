varo_add_bench(NAME bench_graphics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics_bench.cpp LIBS varo_controls varo_plugin_test)
