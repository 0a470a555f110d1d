# The VST3 bundle: Varo on iplug::IPlugVST3 with the factory glue, as
# BriselVaro.vst3/Contents/x86_64-linux/BriselVaro.so in the build folder.
set(VARO_VST3_BUNDLE ${CMAKE_BINARY_DIR}/BriselVaro.vst3 CACHE INTERNAL "")
varo_add_plugin_deliverable(TARGET BriselVaro FORMAT VST3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VaroVST3Factory.cpp
  LIBS varo_vst3
  EXPORTS ${CMAKE_CURRENT_LIST_DIR}/VaroVST3.map
  OUTPUT_DIR ${VARO_VST3_BUNDLE}/Contents/x86_64-linux)

# Beside the module the bundle carries the notices of the third-party parts and the font licences (copied when
# they change), the VST3 SDK's notices, and the module info that hosts read instead of loading the module to scan it: written from the
# module's own factory each time the module is linked, or the program that writes it changes.
set(varo_bundle_resources_dir ${VARO_VST3_BUNDLE}/Contents/Resources)
file(GLOB varo_font_licences CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/fonts/*.txt)
set(varo_bundle_notices ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md ${varo_font_licences})
set(varo_bundle_notice_copies)
foreach(file ${varo_bundle_notices})
  get_filename_component(name ${file} NAME)
  list(APPEND varo_bundle_notice_copies ${varo_bundle_resources_dir}/${name})
endforeach()
add_custom_command(OUTPUT ${varo_bundle_notice_copies}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varo_bundle_resources_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${varo_bundle_notices} ${varo_bundle_resources_dir}
  DEPENDS ${varo_bundle_notices}
  COMMENT "Copying the third-party notices into the VST3 bundle")
# The notices of the SDK sources compiled into the module (copyright, conditions and disclaimer, as their
# binary copies must carry them) and the SDK's licence, taken from the SDK copy that is compiled.
set(varo_sdk_notice ${varo_bundle_resources_dir}/LICENSE-VST3-SDK.txt)
set(varo_sdk_notice_inputs ${VARO_VST3_SDK_DIR}/LICENSE.txt)
foreach(source ${VARO_VST3_SDK_SOURCES})
  list(APPEND varo_sdk_notice_inputs ${VARO_VST3_SDK_DIR}/${source})
endforeach()
add_custom_command(OUTPUT ${varo_sdk_notice}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${varo_bundle_resources_dir}
  COMMAND ${CMAKE_COMMAND} -DSDK_DIR=${VARO_VST3_SDK_DIR} "-DSOURCES=${VARO_VST3_SDK_SOURCES}"
          -DMODULE=BriselVaro.so -DOUTPUT=${varo_sdk_notice} -P ${PROJECT_SOURCE_DIR}/cmake/VaroSdkNotice.cmake
  DEPENDS ${varo_sdk_notice_inputs} ${PROJECT_SOURCE_DIR}/cmake/VaroSdkNotice.cmake
  COMMENT "Writing the VST3 SDK's notices into the VST3 bundle"
  VERBATIM)
add_custom_target(varo_vst3_bundle_notices DEPENDS ${varo_bundle_notice_copies} ${varo_sdk_notice})
add_dependencies(BriselVaro varo_vst3_bundle_notices varo-vst3-moduleinfo)
set_property(TARGET BriselVaro APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:varo-vst3-moduleinfo>)
add_custom_command(TARGET BriselVaro POST_BUILD
  COMMAND varo-vst3-moduleinfo ${VARO_VST3_BUNDLE} ${varo_bundle_resources_dir}/moduleinfo.json
  COMMENT "Writing the VST3 bundle's module info")
