# Includes point down the layers, and the check that says so fails on a
# planted fault.
add_test(NAME layers
         COMMAND "${CMAKE_COMMAND}" "-DROOT=${PROJECT_SOURCE_DIR}" -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake")
add_test(NAME layers_check_fails_on_planted_faults
         COMMAND "${CMAKE_COMMAND}" "-DCHECK=${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake"
                 "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/layers-check" -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayersTest.cmake")
