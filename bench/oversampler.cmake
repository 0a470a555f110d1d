varo_add_bench(NAME bench_oversampler SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_oversampler.cpp)
