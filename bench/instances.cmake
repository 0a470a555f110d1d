varo_add_bench(NAME bench_instances SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_instances.cpp LIBS varo_plugin_test)
