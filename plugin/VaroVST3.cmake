# The VST3 bundle: Varo on iplug::IPlugVST3 with the factory glue, as
# BriselVaro.vst3/Contents/x86_64-linux/BriselVaro.so in the build folder.
set(VARO_VST3_BUNDLE ${CMAKE_BINARY_DIR}/BriselVaro.vst3 CACHE INTERNAL "")
add_library(BriselVaro MODULE ${CMAKE_CURRENT_LIST_DIR}/VaroVST3Factory.cpp)
varo_add_plugin_class(TARGET BriselVaro FORMAT VST3)
target_link_libraries(BriselVaro PRIVATE varo_vst3)
# Only the three VST3 entry points leave the module; every other symbol stays inside, so two plug-ins
# built on the same code never bind to each other's copies.
target_link_options(BriselVaro PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/VaroVST3.map -Wl,--no-undefined)
set_target_properties(BriselVaro PROPERTIES
  PREFIX ""
  OUTPUT_NAME BriselVaro
  LIBRARY_OUTPUT_DIRECTORY ${VARO_VST3_BUNDLE}/Contents/x86_64-linux
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/VaroVST3.map)
add_custom_command(TARGET BriselVaro POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VARO_VST3_BUNDLE}/Contents/Resources)
