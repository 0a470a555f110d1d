varo_add_bench(NAME bench_editor_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_editor_window.cpp
  LIBS varo_render_core varo_vst3_window_host)
target_compile_definitions(bench_editor_window PRIVATE VARO_VST3_LIBRARY="$<TARGET_FILE:BriselVaro>")
add_dependencies(bench_editor_window BriselVaro)
