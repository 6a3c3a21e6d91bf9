# The layer check itself: a small clean tree passes, and each planted fault
# fails it with a message naming the file.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

function(plant root rel text)
  file(WRITE "${root}/${rel}" "${text}\n")
endfunction()

# Every layer including what it may.
function(clean_tree root)
  file(REMOVE_RECURSE "${root}")
  plant("${root}" platform/Trash.h "#pragma once\nclass Trash {\npublic:\n    static Trash home(int);\n};")
  plant("${root}" platform/Trash.cpp "#include \"platform/Trash.h\"\nTrash Trash::home(int) { return {}; }")
  plant("${root}" core/Fmt.h "#pragma once\n#include \"platform/Trash.h\"\n#include <string>")
  plant("${root}" core/Fmt.cpp "#include \"Fmt.h\"\n#include <nlohmann/json.hpp>")
  plant("${root}" engine/Json.h "#pragma once\n#include <nlohmann/json.hpp>")
  plant("${root}" engine/StoreJson.h "#pragma once\n#include \"engine/Json.h\"")
  plant("${root}" engine/Store.cpp "#include \"engine/Json.h\"\n#include \"core/Fmt.h\"\n#include <queue>")
  plant("${root}" platform/desktop/Tray.h "#pragma once\n#include <QObject>\n#include \"core/Fmt.h\"")
  plant("${root}" app/Model.h "#pragma once\n#include \"platform/desktop/Tray.h\"\n#include \"engine/Store.h\"")
  plant("${root}" ui/Screen.h "#pragma once\n#include <QtWidgets/QWidget>\n#include \"app/Model.h\"")
  plant("${root}" tools/Render.cpp "#include \"ui/Screen.h\"")
  plant("${root}" app/main.cpp "#include \"tools/Render.h\"")
  plant("${root}" tests/support/Tree.h "#pragma once\n#include <string>")
  plant("${root}" tests/core/FmtTest.cpp "#include \"core/Fmt.h\"\n#include \"tests/support/Tree.h\"")
  plant("${root}" tests/ui/ScreenTest.cpp "#include \"ui/Screen.h\"\n#include <QTest>")
endfunction()

function(run_check root out_result out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(root "${WORK}/tree")
set(failures "")

clean_tree("${root}")
run_check("${root}" result text)
if(NOT result EQUAL 0)
  list(APPEND failures "the clean tree failed:\n${text}")
endif()

# name | file | content | expected message part
set(cases
  "core includes engine|core/Bad.cpp|#include \"engine/x.h\"|core/Bad.cpp: core may not include engine/x.h"
  "relative include upward|core/Bad.cpp|#include \"../engine/x.h\"|core/Bad.cpp: core may not include engine/x.h"
  "platform includes core|platform/Bad.h|#include \"core/Fmt.h\"|platform/Bad.h: platform may not include core/Fmt.h"
  "engine includes Qt|engine/Bad.cpp|#include <QString>|engine/Bad.cpp: engine is Qt-free but includes <QString>"
  "core includes a Qt module path|core/Bad.h|#include <QtCore/QObject>|core/Bad.h: core is Qt-free but includes <QtCore/QObject>"
  "platform includes the desktop part|platform/Bad.cpp|#include \"platform/desktop/Tray.h\"|platform/Bad.cpp: platform may not include platform/desktop/Tray.h"
  "desktop part includes the engine|platform/desktop/Bad.cpp|#include \"engine/Json.h\"|platform/desktop/Bad.cpp: desktop may not include engine/Json.h"
  "app includes ui|app/Bad.cpp|#include \"ui/Screen.h\"|app/Bad.cpp: app may not include ui/Screen.h"
  "ui includes tools|ui/Bad.cpp|#include \"tools/Render.h\"|ui/Bad.cpp: ui may not include tools/Render.h"
  "platform test includes core|tests/platform/BadTest.cpp|#include \"core/Fmt.h\"|tests/platform/BadTest.cpp: test-platform may not include core/Fmt.h"
  "core test includes Qt|tests/core/BadTest.cpp|#include <QCoreApplication>|tests/core/BadTest.cpp: test-core is Qt-free"
  "test support includes a layer|tests/support/Bad.h|#include \"core/Fmt.h\"|tests/support/Bad.h: testsupport may not include core/Fmt.h"
  "header includes a JSON header|engine/Bad.h|#include \"engine/Json.h\"|engine/Bad.h: a header may not include engine/Json.h"
  "header includes the JSON library|engine/Records.h|#include <nlohmann/json.hpp>|engine/Records.h: only .cpp files and headers named *Json.h"
  "core defines a platform member|core/TrashHome.cpp|#include \"platform/Trash.h\"\nTrash Trash::home(int) { return Trash(0) }|core/TrashHome.cpp: core defines a member of Trash"
)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 rel)
  list(GET parts 2 content)
  list(GET parts 3 expected)
  clean_tree("${root}")
  plant("${root}" "${rel}" "${content}")
  run_check("${root}" result text)
  if(result EQUAL 0)
    list(APPEND failures "${name}: the check passed")
  else()
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: expected \"${expected}\" in:\n${text}")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
