# The end-to-end runs of the built program take seconds each: on a fresh
# clone, without timings of an earlier run, they start before the quick ones.
set(KESTROVA_TEST_PROPERTIES_tools_tests COST 100)
