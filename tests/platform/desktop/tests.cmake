# The file manager the reveal tests' private bus starts: it answers on that
# bus through Qt, so it is no plain test program.
add_executable(fake_file_manager "${CMAKE_CURRENT_LIST_DIR}/programs/fake_file_manager.cpp")
target_link_libraries(fake_file_manager PRIVATE Qt6::DBus)
set_target_properties(fake_file_manager PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KESTROVA_TEST_PROGRAMS_DIR}")
list(APPEND test_programs fake_file_manager)
