# Every #include "..." of our sources names a file of its own folder or of a lower layer, so no folder
# depends on one above it and no two folders include each other. Run as
#   cmake -DROOT=<repository> -P CheckLayers.cmake
# and it lists each include that breaks the order, failing when there is one.
#
# The layers, lowest first; folders on one line are side by side and include nothing of each other. The
# plug-in base of platform/core (IPluginBase, IPlugAPIBase and the idle timer that drives it) stands above
# platform/graphics, because the plug-in base is the editor delegate that owns the graphics context; the rest
# of platform/core stands below it.
cmake_minimum_required(VERSION 3.25)

set(layers
  "common resources"
  "platform/dspfilters"
  "platform/core"
  "platform/graphics"
  "platform/core/plug-in-base"
  "platform/testformat platform/vst3 platform/vst2 platform/aax"
  "dsp"
  "controls"
  "plugin"
  "editor"
  "formats/vst2 formats/aax host")
set(plugin_base_files IPluginBase.h IPluginBase.cpp IPlugAPIBase.h IPlugAPIBase.cpp Timer.h Timer.cpp)

if(NOT ROOT)
  message(FATAL_ERROR "Give the repository: cmake -DROOT=<repository> -P CheckLayers.cmake")
endif()

set(rank 0)
set(folders)
foreach(line ${layers})
  string(REPLACE " " ";" names "${line}")
  foreach(name ${names})
    set(rank_of_${name} ${rank})
    list(APPEND folders ${name})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The layer of a file given from the repository root; empty for files outside the layers (tests, bench).
function(layer_of path out)
  set(best "")
  foreach(folder ${folders})
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${folder}/")
      string(LENGTH "${best}" best_n)
      if(n GREATER best_n)
        set(best ${folder})
      endif()
    endif()
  endforeach()
  if(best STREQUAL "platform/core")
    get_filename_component(name "${path}" NAME)
    if(name IN_LIST plugin_base_files)
      set(best "platform/core/plug-in-base")
    endif()
  endif()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults 0)
set(checked 0)
foreach(folder ${folders})
  if(folder STREQUAL "platform/core/plug-in-base")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source ${sources})
    layer_of("${source}" from)
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
      # From the repository root, or else beside the including file.
      if(NOT EXISTS "${ROOT}/${target}")
        get_filename_component(target "${source_dir}/${target}" ABSOLUTE BASE_DIR "/")
        string(REGEX REPLACE "^/" "" target "${target}")
      endif()
      layer_of("${target}" to)
      math(EXPR checked "${checked} + 1")
      if(to STREQUAL "" OR to STREQUAL from)
        continue()
      endif()
      if(NOT rank_of_${to} LESS rank_of_${from})
        message("${source} (${from}) includes ${target} (${to}), which is not below it")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} includes break the layers")
endif()
message("${checked} includes follow the layers")
