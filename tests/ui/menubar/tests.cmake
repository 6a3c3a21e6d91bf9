# The tray's panel in the menu form (320 points wide, pixel ratio 2) in each
# named state of the passive render scene, and the tray icon's looks, drawn
# into <build>/tests/menu-snapshots/ and checked (written, size, not blank).
add_executable(menu_snapshots "${CMAKE_CURRENT_LIST_DIR}/snapshots/MenuSnapshots.cpp")
target_link_libraries(menu_snapshots PRIVATE ui)
kestrova_precompile(menu_snapshots qt)
add_test(NAME menu_snapshots COMMAND menu_snapshots "${CMAKE_CURRENT_BINARY_DIR}/menu-snapshots")
set_tests_properties(menu_snapshots PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 COST 500)
set(KESTROVA_TEST_PROPERTIES_ui_menubar_tests ENVIRONMENT "TZ=UTC")
# Key presses that go through the shortcut map, as a user's do.
find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
set(KESTROVA_TEST_LINKS_ui_menubar_tests Qt6::Test)
