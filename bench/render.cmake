varo_add_bench(NAME bench_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_render.cpp LIBS varo_render_core)
target_compile_definitions(bench_render PRIVATE VARO_VST3_LIBRARY="$<TARGET_FILE:BriselVaro>")
add_dependencies(bench_render BriselVaro)
