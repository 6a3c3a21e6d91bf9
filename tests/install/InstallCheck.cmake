# Installs BUILD into PREFIX and checks the result is exactly bin/kestrova,
# executable, and its desktop entry; then has IDENTITY (a test binary) judge
# the installed copy and the build tree's.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch prefix> -DIDENTITY=<test binary> -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${text}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
if(NOT installed STREQUAL "bin/kestrova;share/applications/app.kestrova.Kestrova.desktop")
  message(FATAL_ERROR "expected bin/kestrova and its desktop entry in the prefix, found: ${installed}")
endif()
execute_process(COMMAND test -x "${PREFIX}/bin/kestrova" RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  message(FATAL_ERROR "bin/kestrova is not executable")
endif()
if(IDENTITY)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KESTROVA_INSTALLED_COPY=${PREFIX}/bin/kestrova"
                          "${IDENTITY}" "--gtest_filter=AppIdentity.AnInstalledCopyHasOne"
                  RESULT_VARIABLE judged OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(NOT judged EQUAL 0 OR NOT text MATCHES "\\[       OK \\] AppIdentity.AnInstalledCopyHasOne")
    message(FATAL_ERROR "the installed copy's identity:\n${text}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
