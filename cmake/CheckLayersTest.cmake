# Runs cmake/CheckLayers.cmake on small trees made here, one fault each, and
# checks that it fails naming the file and the include, and that a tree that
# keeps the order passes.
#
#   cmake -DWORK_DIR=<scratch folder> -P cmake/CheckLayersTest.cmake

cmake_minimum_required(VERSION 3.25)

set(check "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake")
if(NOT WORK_DIR)
  message(FATAL_ERROR "CheckLayersTest: give -DWORK_DIR=<scratch folder>")
endif()

# A tree that keeps the order; each case adds one file to it.
function(make_tree dir)
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/platform/Paths.h" "#pragma once\n#include <string>\n")
  file(WRITE "${dir}/platform/Paths.cpp" "#include \"platform/Paths.h\"\n")
  file(WRITE "${dir}/shell/core/Prompt.h" "#pragma once\n#include \"platform/Paths.h\"\n")
  file(WRITE "${dir}/rules/core/Rules.h" "#pragma once\n#include \"shell/core/Prompt.h\"\n")
  file(WRITE "${dir}/folders/core/Folders.h"
    "#pragma once\n#include <vector>\n#include \"rules/core/Rules.h\"\n#include \"platform/Paths.h\"\n")
  file(WRITE "${dir}/text/core/Text.h" "#pragma once\n#include \"rules/core/Rules.h\"\n")
  file(WRITE "${dir}/report/core/Report.cpp"
    "// a line; with a semicolon\n\n#include \"folders/core/Folders.h\"\n#include \"text/core/Text.h\"\n")
  file(WRITE "${dir}/cli/core/Headless.cpp"
    "#include \"report/core/Report.h\"\n#include \"folders/core/Folders.h\"\n")
  # The GUI may include the whole engine and Qt, and GUI folders below its own.
  file(WRITE "${dir}/shell/gui/QtPrompt.h" "#pragma once\n#include <QDialog>\n#include \"shell/core/Prompt.h\"\n")
  file(WRITE "${dir}/report/gui/ReportDlg.cpp"
    "#include <QDialog>\n#include \"cli/core/Headless.h\"\n#include \"shell/gui/QtPrompt.h\"\n")
  file(WRITE "${dir}/mainwin/gui/MainForm.cpp"
    "#include \"report/gui/ReportDlg.h\"\n#include \"mainwin/gui/MainForm.h\"\n#include \"platform/Paths.h\"\n")
  file(WRITE "${dir}/platform/tests/PathsTest.cpp" "#include <QString>\n#include \"shell/testsupport/TempDir.h\"\n")
endfunction()

# name | file added | its text | what the failure must say
set(cases
  "upward|rules/core/Bad.cpp|\n#include \"rules/core/Rules.h\"\n#include \"folders/core/Folders.h\"\n|rules/core/Bad.cpp:3: includes \"folders/core/Folders.h\": folders/core/ is above rules/core/, which may include only shell/core, platform"
  "top of the engine|shell/core/Startup.cpp|#include \"cli/core/Headless.h\"\n|shell/core/Startup.cpp:1: includes \"cli/core/Headless.h\": cli/core/ is above shell/core/"
  "beside|text/core/Bad.h|#pragma once\n#  include \"folders/core/Folders.h\"\n|text/core/Bad.h:2: includes \"folders/core/Folders.h\": folders/core/ is beside text/core/"
  "Qt header|folders/core/Bad.cpp|#include <QString>\n|folders/core/Bad.cpp:1: includes <QString>: engine code .* never includes Qt"
  "Qt module path|platform/Bad.cpp|#include <QtCore/qglobal.h>\n|platform/Bad.cpp:1: includes <QtCore/qglobal.h>"
  "GUI from the engine|report/core/Bad.cpp|#include \"report/gui/ReportDlg.h\"\n|report/core/Bad.cpp:1: includes \"report/gui/ReportDlg.h\": report/gui/ is not engine code"
  "test support|folders/core/Bad.cpp|#include \"shell/testsupport/TempDir.h\"\n|shell/testsupport/ is not engine code"
  "path without its folder|text/core/Bad.cpp|#include \"Text.h\"\n|text/core/Bad.cpp:1: includes \"Text.h\": include project headers by their path"
  "folder missing from the table|newthing/core/New.h|#pragma once\n|newthing/core/: an engine folder missing from the layer table"
  "GUI upward|shell/gui/QtPrompt.cpp|#include \"shell/gui/QtPrompt.h\"\n#include \"fileops/gui/FileOpsDialogs.h\"\n|shell/gui/QtPrompt.cpp:2: includes \"fileops/gui/FileOpsDialogs.h\": fileops/gui/ is above shell/gui/, which may include only the engine"
  "GUI beside|mainwin/gui/Bad.cpp|#include \"viewer/gui/ViewerForm.h\"\n|mainwin/gui/Bad.cpp:1: includes \"viewer/gui/ViewerForm.h\": viewer/gui/ is beside mainwin/gui/"
  "dialog above the window that opens it|options/gui/Bad.cpp|#include \"mainwin/gui/MainForm.h\"\n|options/gui/Bad.cpp:1: includes \"mainwin/gui/MainForm.h\": mainwin/gui/ is above options/gui/, which may include only .*shell/gui, the engine"
  "test support from the GUI|report/gui/Bad.cpp|#include \"shell/testsupport/TempDir.h\"\n|report/gui/Bad.cpp:1: includes \"shell/testsupport/TempDir.h\": shell/testsupport/ is neither engine nor GUI code"
  "GUI path without its folder|report/gui/Bad.cpp|#include \"ReportDlg.h\"\n|report/gui/Bad.cpp:1: includes \"ReportDlg.h\": include project headers by their path"
  "GUI folder missing from the table|newthing/gui/New.h|#pragma once\n|newthing/gui/: a GUI folder missing from the GUI's layer table"
)

set(failures)
set(tree "${WORK_DIR}/tree")

make_tree("${tree}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  list(APPEND failures "a tree in order failed:\n${out}${err}")
endif()

foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 text)
  list(GET fields 3 expected)
  string(REPLACE "\\n" "\n" text "${text}")
  make_tree("${tree}")
  file(WRITE "${tree}/${path}" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    list(APPEND failures "${name}: the check passed")
  elseif(NOT err MATCHES "${expected}")
    list(APPEND failures "${name}: no line matches \"${expected}\" in:\n${err}")
  elseif(NOT err MATCHES "1 fault\\(s\\) in the layer order")
    list(APPEND failures "${name}: other lines were reported too:\n${err}")
  endif()
endforeach()

file(REMOVE_RECURSE "${tree}")
if(failures)
  list(JOIN failures "\n" text)
  message(NOTICE "${text}")
  message(FATAL_ERROR "the layer check missed a fault")
endif()
