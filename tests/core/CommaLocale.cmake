# Compiles a comma-decimal locale (de_DE.UTF-8) into OUT for the number
# formatting tests, once per test run (a fresh machine has none installed).
#   cmake -DOUT=<folder> -P CommaLocale.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND localedef -i de_DE -f UTF-8 "${OUT}/de_DE.UTF-8"
                RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
if(NOT EXISTS "${OUT}/de_DE.UTF-8/LC_NUMERIC")
  message(FATAL_ERROR "localedef made no de_DE locale (exit ${result}); the Debian package \"locales\" "
                      "provides it:\n${text}")
endif()
