# Script mode: writes OUT, a C++ source that includes each font of FONTS ("Kind:Name:file|...",
# files in FONT_DIR, Kind being Style or Script) into the program's read-only data with the
# assembler's .incbin, and ui::FontData / ui::ScriptFontData returning them. The bytes are never
# spelled out as C++: the CJK face alone is megabytes.
string(REPLACE "|" ";" fonts "${FONTS}")
set(body "// Generated from assets/fonts by embed_fonts.cmake; do not edit.\n")
string(APPEND body "#include \"ui/font.h\"\n\nnamespace ui {\nnamespace {\n")
set(style_cases "")
set(script_cases "")
foreach(entry IN LISTS fonts)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 kind)
  list(GET parts 1 name)
  list(GET parts 2 file)
  set(sym "penwick_font_${kind}_${name}")
  # The file's hash makes a changed font a changed source, for compiler caches too.
  file(SHA256 ${FONT_DIR}/${file} sum)
  string(APPEND body "// ${file}: sha256 ${sum}\n")
  string(APPEND body "__asm__(\".section .rodata\\n.balign 16\\n.globl ${sym}\\n${sym}:\\n"
                     ".incbin \\\"${FONT_DIR}/${file}\\\"\\n.globl ${sym}_end\\n${sym}_end:\\n.previous\\n\");\n"
                     "extern \"C\" const uint8_t ${sym}[], ${sym}_end[];\n")
  set(ret "      return {${sym}, static_cast<size_t>(${sym}_end - ${sym})};\n")
  if(kind STREQUAL "Style")
    string(APPEND style_cases "    case Style::${name}:\n${ret}")
  else()
    string(APPEND script_cases "    case Script::${name}:\n${ret}")
  endif()
endforeach()
string(APPEND body "}  // namespace\n\nstd::span<const uint8_t> FontData(Style s) {\n  switch (s) {\n${style_cases}  }\n  return {};\n}\n\n")
string(APPEND body "std::span<const uint8_t> ScriptFontData(Script s) {\n  switch (s) {\n${script_cases}    case Script::Count:\n      break;\n  }\n  return {};\n}\n\n}  // namespace ui\n")
file(WRITE ${OUT}.new "${body}")
file(RENAME ${OUT}.new ${OUT})
