# Precompiled headers, one per family of targets that compile with the same
# flags: the first target of a family compiles the header, the others reuse
# it. A mismatch is an error (-Winvalid-pch with -Werror), never a silent
# slow build.
#   std      the Qt-free layers, the benchmarks and the test programs
#   qt       the Qt layers, the program and the screen tools
#   test     the Qt-free test binaries and their fixtures
#   test_qt  the test binaries of the Qt layers
set(KESTROVA_PCH_std
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <functional>
    <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)
set(KESTROVA_PCH_qt ${KESTROVA_PCH_std}
    <QColor> <QHBoxLayout> <QImage> <QObject> <QPainter> <QPainterPath> <QPointer> <QString> <QTimer>
    <QVBoxLayout> <QWidget>)
set(KESTROVA_PCH_test ${KESTROVA_PCH_std} <filesystem> <fstream> <sstream> <gmock/gmock.h> <gtest/gtest.h>)
set(KESTROVA_PCH_test_qt ${KESTROVA_PCH_qt} <filesystem> <fstream> <sstream> <gmock/gmock.h> <gtest/gtest.h>
    <QApplication> <QMouseEvent>)

function(kestrova_precompile target family)
  get_property(owner GLOBAL PROPERTY KESTROVA_PCH_OWNER_${family})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${KESTROVA_PCH_${family}})
    set_property(GLOBAL PROPERTY KESTROVA_PCH_OWNER_${family} ${target})
  endif()
endfunction()
