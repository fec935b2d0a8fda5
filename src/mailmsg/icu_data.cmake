# Builds the ICU data of the static build: the items of KEEP taken from the full data in ICU's
# static data library (ARCHIVE), as OUT_DIR/<package>.dat, and a C file (OUT_C) that defines the
# data's entry point, the symbol ICU's common library looks for, over that file. The items made
# from resource sources (SOURCES, a folder per package subfolder, compiled by GENRB) take the place
# of ICU's own: ICU's index of its break iterators names every rule set and dictionary it has.
# cmake -DARCHIVE=... -DAR=... -DOBJCOPY=... -DICUPKG=... -DGENRB=... -DKEEP=... -DSOURCES=...
#       -DOUT_DIR=... -DOUT_C=... -P
cmake_minimum_required(VERSION 3.25)
set(work ${OUT_DIR}/work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${out}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

# The archive holds one object, icudt<version><endianness>_dat.o, whose read-only data is the
# whole .dat file under the entry point icudt<version>_dat.
run(${AR} t ${ARCHIVE})
string(STRIP "${run_out}" member)
if(NOT member MATCHES "^(icudt[0-9]+)([lbe])_dat\\.o$")
  message(FATAL_ERROR "unexpected member ${member} in ${ARCHIVE}")
endif()
set(entry "${CMAKE_MATCH_1}_dat")
set(package "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
run(${AR} x ${ARCHIVE} ${member})
run(${OBJCOPY} -O binary -j .rodata ${member} ${package}.dat)

# icupkg names the items after the package file, so the full data and the subset both carry it.
run(${ICUPKG} -l ${package}.dat)
string(REPLACE "\n" ";" all "${run_out}")
file(STRINGS ${KEEP} keep REGEX "^[^#]")
set(added "")
file(GLOB_RECURSE sources RELATIVE ${SOURCES} ${SOURCES}/*.txt)
foreach(source IN LISTS sources)
  get_filename_component(sub ${source} DIRECTORY)
  get_filename_component(name ${source} NAME_WE)
  file(MAKE_DIRECTORY ${work}/add/${sub})
  run(${GENRB} -q -d ${work}/add/${sub} ${SOURCES}/${source})
  list(APPEND added "${sub}/${name}.res")
endforeach()
set(remove "")
foreach(item IN LISTS all)
  string(REGEX REPLACE "^${package}/" "" item "${item}")
  if(item STREQUAL "")
    continue()
  endif()
  list(FIND keep "${item}" at)
  list(FIND added "${item}" made)
  if(at EQUAL -1 OR NOT made EQUAL -1)
    string(APPEND remove "${item}\n")
  else()
    list(REMOVE_ITEM keep "${item}")
  endif()
endforeach()
if(keep)
  message(FATAL_ERROR "not in ICU's data: ${keep}")
endif()
file(WRITE ${work}/remove.txt "${remove}")
list(JOIN added "\n" add)
file(WRITE ${work}/add.txt "${add}\n")
file(MAKE_DIRECTORY ${work}/out)
run(${ICUPKG} -r remove.txt -a add.txt -s add ${package}.dat out/${package}.dat)
file(COPY_FILE ${work}/out/${package}.dat ${OUT_DIR}/icudata.dat ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE ${work})

file(WRITE ${OUT_C}.tmp
"/* Made by icu_data.cmake: ICU's common data, cut down to the items in use. */
__asm__(\".section .rodata\\n\"
        \".balign 16\\n\"
        \".globl ${entry}\\n\"
        \".type ${entry}, %object\\n\"
        \"${entry}:\\n\"
        \".incbin \\\"${OUT_DIR}/icudata.dat\\\"\\n\"
        \".size ${entry}, . - ${entry}\\n\"
        \".previous\\n\");
")
file(COPY_FILE ${OUT_C}.tmp ${OUT_C} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT_C}.tmp)
