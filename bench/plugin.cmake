varo_add_bench(NAME bench_plugin SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plugin.cpp LIBS varo_plugin_test)
