# The installed copy on a real X desktop (Xvfb, openbox, trayer, dunst), one
# scenario per test; session.sh starts and ends the session of each. They
# skip (77) only where no X server can start. Each session has its own
# display, bus and home, so they may run side by side. Their waits poll, and
# their deadlines and limits allow for a loaded two-core machine.
add_executable(status_watcher "${CMAKE_CURRENT_LIST_DIR}/status_watcher.cpp")
target_link_libraries(status_watcher PRIVATE Qt6::DBus)
set_target_properties(status_watcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KESTROVA_TEST_PROGRAMS_DIR}")

# Keeps openbox busy, for the scenario that checks it is never offered for quitting.
add_executable(wm_load "${CMAKE_CURRENT_LIST_DIR}/wm_load.cpp")
target_link_libraries(wm_load PRIVATE PkgConfig::XCB)
set_target_properties(wm_load PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KESTROVA_TEST_PROGRAMS_DIR}")

set(desktop_prefix "${CMAKE_CURRENT_BINARY_DIR}/desktop-prefix")
set(desktop_render "${CMAKE_CURRENT_BINARY_DIR}/desktop-render")
# A fresh prefix each run, so no file of an older install lingers, and the
# offscreen render of that copy's window.
add_test(NAME desktop_install
         COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/install.sh" "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}"
                 "${desktop_prefix}" "${desktop_render}")
set_tests_properties(desktop_install PROPERTIES FIXTURES_SETUP desktop_prefix LABELS desktop TIMEOUT 900)

set(desktop_scenarios start panel second_start low_space status_notifier login_item no_session_manager desktop_app light_tray
                      accessibility busy_window_manager)
foreach(scenario IN LISTS desktop_scenarios)
  set(options "")
  if(scenario STREQUAL "low_space")
    set(options --small-home)
  endif()
  add_test(NAME desktop_${scenario}
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/session.sh" --prefix "${desktop_prefix}"
                   --render "${desktop_render}" --watcher "$<TARGET_FILE:status_watcher>"
                   --wm-load "$<TARGET_FILE:wm_load>" --shots "${CMAKE_CURRENT_BINARY_DIR}/desktop-shots"
                   ${options} ${scenario})
  set_tests_properties(desktop_${scenario} PROPERTIES
    FIXTURES_REQUIRED desktop_prefix LABELS desktop SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS 2)
endforeach()
# It quits and relaunches a real Calculator, and the action self-test of
# tests/tools looks for one across the whole machine: they take turns.
set_tests_properties(desktop_desktop_app PROPERTIES RESOURCE_LOCK kestrova_calculator)
