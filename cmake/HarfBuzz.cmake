# HarfBuzz shapes the text (ui) and cuts the fonts a saved document embeds down to the glyphs it
# uses (pdfout): the target harfbuzz_all gives both the shaper and the subsetter. Debian
# ships HarfBuzz only as a shared library, so the static build compiles its one-file source
# (unpacked by scripts/harfbuzz-source.sh), with FreeType underneath, plus the subsetter's files.
find_package(Freetype REQUIRED)
if(PENWICK_STATIC)
  set(PENWICK_HARFBUZZ_SOURCE /usr/local/src/harfbuzz CACHE PATH "HarfBuzz's source, for the static build")
  if(NOT EXISTS ${PENWICK_HARFBUZZ_SOURCE}/src/harfbuzz.cc)
    message(FATAL_ERROR "no HarfBuzz source in ${PENWICK_HARFBUZZ_SOURCE} (scripts/harfbuzz-source.sh)")
  endif()
  # harfbuzz-subset.cc repeats the whole core; only the subsetter's own files are added to it.
  set(hb ${PENWICK_HARFBUZZ_SOURCE}/src)
  add_library(harfbuzz_all STATIC ${hb}/harfbuzz.cc ${hb}/hb-subset.cc ${hb}/hb-subset-input.cc
              ${hb}/hb-subset-plan.cc ${hb}/hb-subset-repacker.cc ${hb}/hb-subset-cff-common.cc
              ${hb}/hb-subset-cff1.cc ${hb}/hb-subset-cff2.cc ${hb}/graph/gsubgpos-context.cc)
  target_compile_definitions(harfbuzz_all PRIVATE HAVE_FREETYPE=1)
  target_compile_options(harfbuzz_all PRIVATE -fno-exceptions -fno-rtti -w)
  target_include_directories(harfbuzz_all SYSTEM PUBLIC ${hb})
  target_link_libraries(harfbuzz_all PUBLIC Freetype::Freetype)
else()
  pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
  add_library(harfbuzz_all INTERFACE)
  target_link_libraries(harfbuzz_all INTERFACE PkgConfig::HARFBUZZ)
endif()
