# The comma-decimal locale the formatting tests switch to, compiled once per
# test run instead of once per test process.
set(_comma_locale "${CMAKE_CURRENT_BINARY_DIR}/comma-locale")
add_test(NAME comma_locale
         COMMAND "${CMAKE_COMMAND}" "-DOUT=${_comma_locale}" -P "${CMAKE_CURRENT_LIST_DIR}/CommaLocale.cmake")
set_tests_properties(comma_locale PROPERTIES FIXTURES_SETUP comma_locale TIMEOUT 900)
set(KESTROVA_TEST_PROPERTIES_core_tests
    FIXTURES_REQUIRED comma_locale ENVIRONMENT "KESTROVA_COMMA_LOCALE=${_comma_locale}")
