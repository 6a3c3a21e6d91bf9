# The main window in every state of the passive render scene, drawn offscreen
# at pixel ratio 2 into <build>/tests/window-snapshots/ and checked (written,
# 2120x1520, not blank).
add_executable(window_snapshots "${CMAKE_CURRENT_LIST_DIR}/snapshots/Snapshots.cpp")
target_link_libraries(window_snapshots PRIVATE ui)
kestrova_precompile(window_snapshots qt)
add_test(NAME window_snapshots COMMAND window_snapshots "${CMAKE_CURRENT_BINARY_DIR}/window-snapshots")
# The longest single test: on a fresh clone, without timings of an earlier
# run, its cost starts it first instead of alone at the end.
set_tests_properties(window_snapshots PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 COST 1000)
