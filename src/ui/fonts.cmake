# The three faces of the built-in font family, the symbol font behind them and the faces of the other
# scripts are compiled into the program: each .ttf under assets/fonts is included whole into the
# read-only data of a generated source file of the ui library. scripts/fonts.sh refreshes them
# from Debian's packages.
set(PENWICK_FONTS Style:Regular:NotoSans-Regular.ttf Style:Bold:NotoSans-Bold.ttf
    Style:Italic:NotoSans-Italic.ttf Style:Fallback:DejaVuSans-Symbols.ttf
    Script:Arabic:NotoSansArabic-Regular.ttf Script:Hebrew:NotoSansHebrew-Regular.ttf
    Script:Devanagari:NotoSansDevanagari-Regular.ttf Script:Bengali:NotoSansBengali-Regular.ttf
    Script:Tamil:NotoSansTamil-Regular.ttf Script:Thai:NotoSansThai-Regular.ttf
    Script:CJK:WenQuanYiMicroHei.ttf)
set(font_out ${CMAKE_CURRENT_BINARY_DIR}/fonts_data.cpp)
set(font_files)
foreach(entry IN LISTS PENWICK_FONTS)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 2 file)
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
set_source_files_properties(${font_out} PROPERTIES OBJECT_DEPENDS "${font_files}")
target_sources(penwick_ui PRIVATE ${font_out})
