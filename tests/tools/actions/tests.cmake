# The process-fix self-test looks for a running Calculator across the whole
# session, so its runs must not overlap one another.
set(KESTROVA_TEST_PROPERTIES_tools_actions_tests RESOURCE_LOCK kestrova_calculator)
