# One static library per layer, built from every source below its folders, so
# adding a file needs no edit here. PCH names its family of precompiled
# headers (cmake/Precompiled.cmake).
function(kestrova_layer name)
  cmake_parse_arguments(L "" "PCH" "DIRS;EXCLUDE;LINKS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h"
         "${PROJECT_SOURCE_DIR}/${dir}/*.qrc")
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${ex}(/|$)")
  endforeach()
  if(NOT sources)
    # A layer with no code yet still links, so its dependants build.
    set(stub "${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp")
    file(WRITE "${stub}" "// ${name}: nothing here yet\n")
    set(sources "${stub}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_LINKS})
  kestrova_precompile(${name} ${L_PCH})
endfunction()
