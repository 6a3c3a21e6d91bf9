# Installs BUILD into PREFIX and checks the result is exactly bin/kestrova,
# executable.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch prefix> -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${text}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT installed STREQUAL "bin/kestrova")
  message(FATAL_ERROR "expected only bin/kestrova in the prefix, found: ${installed}")
endif()
execute_process(COMMAND test -x "${PREFIX}/bin/kestrova" RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  message(FATAL_ERROR "bin/kestrova is not executable")
endif()
file(REMOVE_RECURSE "${PREFIX}")
