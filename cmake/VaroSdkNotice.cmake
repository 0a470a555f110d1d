# cmake -DSDK_DIR=... -DSOURCES="a.cpp;b.cpp" -DMODULE=name -DOUTPUT=file -P VaroSdkNotice.cmake
# Writes the notice that a binary built with the named VST3 SDK sources carries: each source's own licence
# notice as its header gives it (copyright, conditions and disclaimer), then the SDK's LICENSE.txt, to which
# the sources refer. The texts are taken from the SDK copy that is compiled, so they always match it.
foreach(var SDK_DIR SOURCES MODULE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "VaroSdkNotice.cmake needs -D${var}=...")
  endif()
endforeach()

set(text "Parts of the VST3 SDK of Steinberg Media Technologies GmbH are compiled into ${MODULE}: the\n")
string(APPEND text "sources named below and the interface headers of pluginterfaces/ that they and Varo's own code\n")
string(APPEND text "include. Each source's notice follows as its header gives it, then the SDK's LICENSE.txt, to\n")
string(APPEND text "which the interface headers and the notices that name a LICENSE file refer.\n")

foreach(source ${SOURCES})
  file(STRINGS ${SDK_DIR}/${source} lines)
  # The header comment is cut into sections by lines of dashes; the first names the file, the rest is
  # its licence notice.
  set(section 0)
  set(notice "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^//")
      break()
    endif()
    if(line MATCHES "^//---")
      math(EXPR section "${section} + 1")
      if(section GREATER 2 AND NOT notice STREQUAL "")
        string(APPEND notice "\n")
      endif()
      continue()
    endif()
    if(section GREATER 1)
      string(REGEX REPLACE "^// ?" "" line "${line}")
      string(REGEX REPLACE "[ \t]+$" "" line "${line}")
      string(APPEND notice "${line}\n")
    endif()
  endforeach()
  string(STRIP "${notice}" notice)
  if(notice STREQUAL "")
    message(FATAL_ERROR "no licence notice found in the header of ${SDK_DIR}/${source}")
  endif()
  string(APPEND text "\n\n== ${source} ==\n\n${notice}\n")
endforeach()

file(READ ${SDK_DIR}/LICENSE.txt licence)
string(APPEND text "\n\n== LICENSE.txt of the VST3 SDK ==\n\n${licence}")
file(WRITE ${OUTPUT} "${text}")
