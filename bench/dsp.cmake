varo_add_bench(NAME bench_dsp SOURCES ${CMAKE_CURRENT_LIST_DIR}/DspBench.cpp LIBS varo_dsp)
