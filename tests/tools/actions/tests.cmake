# The process-fix self-test looks for a running Calculator across the whole
# session, so its runs must not overlap one another. Its printed seconds are
# checked under the comma-decimal locale of tests/core.
set(KESTROVA_TEST_PROPERTIES_tools_actions_tests
    RESOURCE_LOCK kestrova_calculator FIXTURES_REQUIRED comma_locale
    ENVIRONMENT "KESTROVA_COMMA_LOCALE=${CMAKE_CURRENT_BINARY_DIR}/comma-locale")
