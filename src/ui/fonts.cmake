# The three faces of the built-in font family and the symbol font behind them are compiled into the
# program: each .ttf under assets/fonts becomes a byte array in a generated source file of the ui
# library. scripts/fonts.sh refreshes them from Debian's packages.
set(PENWICK_FONTS Regular:NotoSans-Regular.ttf Bold:NotoSans-Bold.ttf Italic:NotoSans-Italic.ttf
    Fallback:DejaVuSans-Symbols.ttf)
set(font_out ${CMAKE_CURRENT_BINARY_DIR}/fonts_data.cpp)
set(font_files)
foreach(entry IN LISTS PENWICK_FONTS)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 1 file)
  list(APPEND font_files ${CMAKE_SOURCE_DIR}/assets/fonts/${file})
endforeach()
string(REPLACE ";" "|" fonts_arg "${PENWICK_FONTS}")
add_custom_command(
  OUTPUT ${font_out}
  COMMAND ${CMAKE_COMMAND} -DFONT_DIR=${CMAKE_SOURCE_DIR}/assets/fonts "-DFONTS=${fonts_arg}"
          -DOUT=${font_out} -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_fonts.cmake
  DEPENDS ${font_files} ${CMAKE_CURRENT_SOURCE_DIR}/embed_fonts.cmake
  COMMENT "Embedding the built-in fonts"
  VERBATIM)
target_sources(penwick_ui PRIVATE ${font_out})
