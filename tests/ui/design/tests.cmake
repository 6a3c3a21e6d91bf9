# The design gallery: renders every design-layer component offscreen at
# pixel ratio 2 into PNG files and checks them (written, expected size, not
# blank). The pictures land in <build>/tests/design-gallery/.
add_executable(design_gallery "${CMAKE_CURRENT_LIST_DIR}/gallery/Gallery.cpp"
                              "${CMAKE_CURRENT_LIST_DIR}/gallery/ComponentPages.cpp"
                              "${CMAKE_CURRENT_LIST_DIR}/gallery/ActivityPills.cpp")
target_link_libraries(design_gallery PRIVATE ui)
kestrova_precompile(design_gallery qt)
add_test(NAME design_gallery
         COMMAND design_gallery "${CMAKE_CURRENT_BINARY_DIR}/design-gallery")
set_tests_properties(design_gallery PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 COST 500)
