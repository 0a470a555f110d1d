# The VST3 bundle: Varo on iplug::IPlugVST3 with the factory glue, as
# BriselVaro.vst3/Contents/x86_64-linux/BriselVaro.so in the build folder.
set(VARO_VST3_BUNDLE ${CMAKE_BINARY_DIR}/BriselVaro.vst3 CACHE INTERNAL "")
varo_add_plugin_deliverable(TARGET BriselVaro FORMAT VST3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VaroVST3Factory.cpp
  LIBS varo_vst3
  EXPORTS ${CMAKE_CURRENT_LIST_DIR}/VaroVST3.map
  OUTPUT_DIR ${VARO_VST3_BUNDLE}/Contents/x86_64-linux)
add_custom_command(TARGET BriselVaro POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VARO_VST3_BUNDLE}/Contents/Resources)
