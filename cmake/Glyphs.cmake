# Compiles the bootstrap-icons SVGs behind the glyph registry into the ui
# layer as the resource ":/glyphs/<symbol>.svg". The symbol-to-file table is
# ui/design/GlyphSources.txt; a file missing on this machine is left out with
# a warning (the registry then draws its placeholder and the glyph test fails).
set(_glyph_map "${PROJECT_SOURCE_DIR}/ui/design/GlyphSources.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_glyph_map}")

find_path(KESTROVA_BOOTSTRAP_ICONS NAMES hammer.svg
          PATHS /usr/share/bootstrap-icons/svg /usr/share/bootstrap-icons /usr/share/bootstrap-icons/icons
          NO_DEFAULT_PATH)
if(NOT KESTROVA_BOOTSTRAP_ICONS)
  message(WARNING "bootstrap-icons not found: glyphs will draw placeholders")
endif()

file(STRINGS "${_glyph_map}" _glyph_lines)
set(_glyph_files "")
foreach(_line IN LISTS _glyph_lines)
  if(_line MATCHES "^[ \t]*#" OR _line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)" _ok "${_line}")
  set(_symbol "${CMAKE_MATCH_1}")
  set(_file "${KESTROVA_BOOTSTRAP_ICONS}/${CMAKE_MATCH_2}.svg")
  if(KESTROVA_BOOTSTRAP_ICONS AND EXISTS "${_file}")
    string(APPEND _glyph_files "    <file alias=\"${_symbol}.svg\">${_file}</file>\n")
  else()
    message(WARNING "glyph ${_symbol}: ${_file} is missing")
  endif()
endforeach()

set(_glyph_qrc "${CMAKE_BINARY_DIR}/generated/glyphs.qrc")
file(CONFIGURE OUTPUT "${_glyph_qrc}" CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
  <qresource prefix=\"/glyphs\">
${_glyph_files}  </qresource>
</RCC>
" @ONLY)
target_sources(ui PRIVATE "${_glyph_qrc}")
