# Checks that the program's folders include each other only downwards.
#
#   cmake -DSOURCE_DIR=<source tree> -P cmake/CheckLayers.cmake
#
# Every file in platform/ and in a <subsystem>/core/ folder may include its own
# folder's headers and those of folders on a lower line below, nothing beside
# it on its own line, nothing above it, nothing outside the engine (gui/,
# tests, test support) and no Qt header. The GUI's folders (<subsystem>/gui/)
# stand above the whole engine and keep an order of their own: each may
# include any engine folder, Qt, its own folder and the GUI folders on lower
# lines of the second table, and nothing else. Project headers are included
# by their path from the source root, so that each include names its folder.
# Fails with one line per include that breaks the order.

# Bottom up; folders on one line do not use each other.
set(layers
  "platform"
  "shell/core"
  "rules/core toolbar/core form/core"
  "text/core folders/core session/core openwith/core"
  "sides/core"
  "report/core fileops/core mainwin/core merge/core"
  "viewer/core"
  "cli/core"
)

# The GUI, bottom up, the same way.
set(gui_layers
  "shell/gui"
  "help/gui toolbar/gui"
  "fileops/gui report/gui rules/gui session/gui openwith/gui"
  "options/gui"
  "mainwin/gui viewer/gui"
  "merge/gui"
  "entry/gui"
)

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers: give -DSOURCE_DIR=<source tree>")
endif()

# rank_<folder> for both tables; the GUI's numbers start above the engine's.
set(rank 0)
set(known)
set(known_gui)
foreach(table IN ITEMS layers gui_layers)
  foreach(line IN LISTS ${table})
    separate_arguments(folders UNIX_COMMAND "${line}")
    foreach(f IN LISTS folders)
      set(rank_${f} ${rank})
      if(table STREQUAL "layers")
        list(APPEND known ${f})
      else()
        list(APPEND known_gui ${f})
      endif()
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
endforeach()

set(errors)
set(file_count 0)
set(gui_file_count 0)

# The folders below `folder` in its own table, for the messages.
function(folders_below folder table out)
  set(below)
  foreach(f IN LISTS ${table})
    if(rank_${f} LESS rank_${folder})
      list(PREPEND below ${f})
    endif()
  endforeach()
  if(table STREQUAL "known_gui")
    list(APPEND below "the engine")
  endif()
  if(NOT below)
    set(below "none")
  endif()
  list(JOIN below ", " below)
  set(${out} "${below}" PARENT_SCOPE)
endfunction()

# The folders of one kind (core or gui) found in the tree, each checked
# against its table.
function(find_folders kind table out)
  set(found)
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/${kind}")
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY "${SOURCE_DIR}/${d}")
      list(FIND ${table} ${d} at)
      if(at EQUAL -1)
        if(kind STREQUAL "core")
          set(what "an engine folder missing from the layer table")
        else()
          set(what "a GUI folder missing from the GUI's layer table")
        endif()
        list(APPEND errors
          "${d}/: ${what} of cmake/CheckLayers.cmake: add it on the line above every folder it includes")
      else()
        list(APPEND found ${d})
      endif()
    endif()
  endforeach()
  set(errors "${errors}" PARENT_SCOPE)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

find_folders(core known engine_folders)
if(IS_DIRECTORY "${SOURCE_DIR}/platform")
  list(APPEND engine_folders platform)
endif()
find_folders(gui known_gui gui_folders)

foreach(folder IN LISTS engine_folders gui_folders)
  list(FIND known_gui ${folder} at)
  if(at EQUAL -1)
    set(gui FALSE)
    set(table known)
  else()
    set(gui TRUE)
    set(table known_gui)
  endif()
  # platform/tests is test code, not platform code.
  file(GLOB sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.cpp"
    "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.inc")
  list(SORT sources)
  folders_below(${folder} ${table} below)
  foreach(src IN LISTS sources)
    if(gui)
      math(EXPR gui_file_count "${gui_file_count} + 1")
    else()
      math(EXPR file_count "${file_count} + 1")
    endif()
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
        if(NOT gui AND (header MATCHES "^Q[A-Za-z0-9_]*(/|$)" OR header MATCHES "^Qt"))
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
      list(FIND known ${target} engine_at)
      if(gui AND NOT engine_at EQUAL -1)
        continue()  # the GUI may use the whole engine
      endif()
      list(FIND ${table} ${target} at)
      if(at EQUAL -1)
        if(gui)
          set(what "is neither engine nor GUI code")
        else()
          set(what "is not engine code")
        endif()
        list(APPEND errors
          "${where}: includes \"${header}\": ${target}/ ${what}, and ${folder}/ may include only ${below}")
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
  foreach(table IN ITEMS layers gui_layers)
    string(REPLACE " " ", " order "${${table}}")
    list(JOIN order " < " order_${table})
  endforeach()
  # NOTICE prints the lines as they are; FATAL_ERROR only sets the exit code.
  message(NOTICE "${text}\n"
    "The engine's folders, bottom up: ${order_layers}.\n"
    "The GUI's folders, above the engine, bottom up: ${order_gui_layers}.\n"
    "Move the code to the folder it belongs to, or let the lower folder declare "
    "an interface that the upper one implements.")
  message(FATAL_ERROR "${n} fault(s) in the layer order")
endif()
message(STATUS "Layers: ${file_count} engine files and ${gui_file_count} GUI files include only folders below their own")
