# Checks that the engine's folders include each other only downwards.
#
#   cmake -DSOURCE_DIR=<source tree> -P cmake/CheckLayers.cmake
#
# Every file in platform/ and in a <subsystem>/core/ folder may include its own
# folder's headers and those of folders on a lower line below, nothing beside
# it on its own line, nothing above it, nothing outside the engine (gui/,
# tests, test support) and no Qt header. Project headers are included by their
# path from the source root, so that each include names its folder. Fails
# with one line per include that breaks the order.

# Bottom up; folders on one line do not use each other.
set(layers
  "platform"
  "shell/core"
  "rules/core toolbar/core form/core"
  "text/core folders/core session/core openwith/core"
  "report/core fileops/core mainwin/core"
  "viewer/core"
  "cli/core"
)

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: give -DSOURCE_DIR=<source tree>")
endif()

set(rank 0)
set(known)
foreach(line IN LISTS layers)
  separate_arguments(folders UNIX_COMMAND "${line}")
  foreach(f IN LISTS folders)
    set(rank_${f} ${rank})
    list(APPEND known ${f})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(errors)
set(file_count 0)

# The folders below `folder`, for the messages.
function(folders_below folder out)
  set(below)
  foreach(f IN LISTS known)
    if(rank_${f} LESS rank_${folder})
      list(PREPEND below ${f})
    endif()
  endforeach()
  if(NOT below)
    set(below "none")
  endif()
  list(JOIN below ", " below)
  set(${out} "${below}" PARENT_SCOPE)
endfunction()

set(engine_folders)
file(GLOB core_dirs LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/core")
foreach(d IN LISTS core_dirs)
  if(IS_DIRECTORY "${SOURCE_DIR}/${d}")
    if(NOT DEFINED rank_${d})
      list(APPEND errors
        "${d}/: an engine folder missing from the layer table of cmake/CheckLayers.cmake: add it on the line above every folder it includes")
    else()
      list(APPEND engine_folders ${d})
    endif()
  endif()
endforeach()
if(IS_DIRECTORY "${SOURCE_DIR}/platform")
  list(APPEND engine_folders platform)
endif()

foreach(folder IN LISTS engine_folders)
  # platform/tests is test code, not platform code.
  file(GLOB sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.cpp"
    "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.inc")
  list(SORT sources)
  folders_below(${folder} below)
  foreach(src IN LISTS sources)
    math(EXPR file_count "${file_count} + 1")
    file(STRINGS "${SOURCE_DIR}/${src}" all_lines ENCODING UTF-8)
    set(lineno 0)
    foreach(l IN LISTS all_lines)
      math(EXPR lineno "${lineno} + 1")
      if(NOT l MATCHES "^[ \t]*#[ \t]*include")
        continue()
      endif()
      set(where "${src}:${lineno}")
      if(l MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "^Q[A-Za-z0-9_]*(/|$)" OR header MATCHES "^Qt")
          list(APPEND errors
            "${where}: includes <${header}>: engine code (platform/ and */core/) never includes Qt")
        endif()
        continue()
      endif()
      if(NOT l MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "^platform/[^/]+$")
        set(target platform)
      elseif(header MATCHES "^([^/]+/[^/]+)/")
        set(target "${CMAKE_MATCH_1}")
      else()
        list(APPEND errors
          "${where}: includes \"${header}\": include project headers by their path from the source root (\"${folder}/...\")")
        continue()
      endif()
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        list(APPEND errors
          "${where}: includes \"${header}\": ${target}/ is not engine code, and ${folder}/ may include only ${below}")
      elseif(rank_${target} GREATER rank_${folder})
        list(APPEND errors
          "${where}: includes \"${header}\": ${target}/ is above ${folder}/, which may include only ${below}")
      elseif(rank_${target} EQUAL rank_${folder})
        list(APPEND errors
          "${where}: includes \"${header}\": ${target}/ is beside ${folder}/ on its layer, and ${folder}/ may include only ${below}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  list(LENGTH errors n)
  list(JOIN errors "\n" text)
  string(REPLACE " " ", " order "${layers}")
  list(JOIN order " < " order)
  # NOTICE prints the lines as they are; FATAL_ERROR only sets the exit code.
  message(NOTICE "${text}\n"
    "The engine's folders, bottom up: ${order}.\n"
    "Move the code to the folder it belongs to, or let the lower folder declare "
    "an interface that the upper one implements.")
  message(FATAL_ERROR "${n} fault(s) in the layer order")
endif()
message(STATUS "Layers: ${file_count} engine files include only folders below their own")
