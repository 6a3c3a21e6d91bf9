# `cmake --install` into a fresh prefix gives the program, its desktop entry
# and its icons, and the installed copy has an identity the build tree's lacks.
add_test(NAME install_puts_the_program_in_bin
         COMMAND "${CMAKE_COMMAND}" "-DBUILD=${CMAKE_BINARY_DIR}" "-DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check"
                 "-DIDENTITY=$<TARGET_FILE:platform_tests>" -P "${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake")
