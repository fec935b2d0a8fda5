# Shared build settings and the two helpers every module uses.

set(PENWICK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# clang checks the lock annotations (ABSL_GUARDED_BY and friends) of every build it makes: the
# ThreadSanitizer and fuzz builds. GCC ignores them.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND PENWICK_WARNINGS -Wthread-safety)
endif()
# The tablet's release is one static executable: the tablet's own libraries change with every
# system update. Static archives only, and the libraries that the static ones need in turn.
if(PENWICK_STATIC)
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  add_link_options(-static)
  # Nothing may reach the C library's run-time loaded parts (name services, iconv modules):
  # the code checks this macro, and the program's link fails on the linker's warnings about
  # such calls (src/cmd/tolvane).
  add_compile_definitions(PENWICK_NO_NSS)
  set(CMAKE_CXX_STANDARD_LIBRARIES "-lpng16 -lz -lbrotlidec -lbrotlicommon -lm")
  # abseil's CMake package names only its shared libraries: found here once for every module,
  # its targets are pointed at the static archives beside them.
  find_package(absl REQUIRED)
  get_property(imported DIRECTORY PROPERTY IMPORTED_TARGETS)
  foreach(t IN LISTS imported)
    if(NOT t MATCHES "^absl::")
      continue()
    endif()
    get_target_property(location ${t} IMPORTED_LOCATION_NONE)
    string(REGEX REPLACE "\\.so[.0-9]*$" ".a" archive "${location}")
    if(NOT archive STREQUAL location AND EXISTS "${archive}")
      set_target_properties(${t} PROPERTIES IMPORTED_LOCATION_NONE "${archive}")
    endif()
  endforeach()
endif()
if(PENWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Line tables are all a sanitizer's report needs, and much cheaper to compile than -g.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()
if(PENWICK_TSAN)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PENWICK_TSAN needs clang (-DCMAKE_CXX_COMPILER=clang++-19), which also "
                        "checks the lock annotations")
  endif()
  if(PENWICK_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share one build")
  endif()
  # Line tables are all the sanitizer's reports need, and a third cheaper to compile than -g.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=thread)
  # Debian's abseil is built without the sanitizer: this library, linked first by every target,
  # shows its Mutex and CondVar to the sanitizer (see tsan_absl.cpp).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TSAN_ABSL REQUIRED IMPORTED_TARGET absl_synchronization)
  add_library(tsan_absl SHARED ${CMAKE_CURRENT_LIST_DIR}/tsan_absl.cpp)
  target_link_libraries(tsan_absl PRIVATE PkgConfig::TSAN_ABSL ${CMAKE_DL_LIBS})
  link_libraries(tsan_absl)
  # Linked as a library it would come after abseil's own, which the dynamic linker would then
  # search first; named before every program's objects, its definitions are found first.
  add_link_options($<TARGET_FILE:tsan_absl>)
endif()
if(PENWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PENWICK_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++-19)")
  endif()
  # Libraries are built with coverage so the fuzzers can steer into them. In the sanitizer build
  # the fuzzers share its libraries (the test run builds them once for both); on their own they
  # get the same sanitizers, optimised.
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(NOT PENWICK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -gline-tables-only)  # all a crash report needs; cheaper than -g
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# penwick_module(NAME SOURCES a.cpp b.cpp DEPS penwick_base OpenSSL::SSL ...)
# Defines the static library penwick_NAME with src/ as its include root. A module without
# sources (records and interfaces only) is an INTERFACE library, so that its users can still
# declare it. DEPS must name every module whose headers the module includes; see
# penwick_check_modules below.
function(penwick_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(penwick_${name} STATIC ${M_SOURCES})
    target_include_directories(penwick_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(penwick_${name} PRIVATE ${PENWICK_WARNINGS})
    target_link_libraries(penwick_${name} PUBLIC ${M_DEPS})
  else()
    add_library(penwick_${name} INTERFACE)
    target_include_directories(penwick_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(penwick_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# The modules a target links directly, as module names (penwick_imap -> imap).
function(_penwick_linked_modules target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  set(mods "")
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^penwick_(.+)$")
      list(APPEND mods ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${mods} PARENT_SCOPE)
endfunction()

# The modules whose headers the files include ("imap/conn.h" -> imap), other than self.
function(_penwick_included_modules files self out)
  set(mods "")
  foreach(file IN LISTS files)
    if(NOT EXISTS ${file})
      continue()  # generated at build time; generated files include nothing of ours
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([a-z0-9_]+)/.*$" "\\1" mod "${line}")
      if(NOT mod STREQUAL self AND mod IN_LIST PENWICK_MODULES)
        list(APPEND mods ${mod})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES mods)
  set(${out} ${mods} PARENT_SCOPE)
endfunction()

# The source files of a target, as absolute paths; for a library also the headers of its folder.
function(_penwick_target_files target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(type ${target} TYPE)
  set(files "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} OUTPUT_VARIABLE abs)
      list(APPEND files ${abs})
    endforeach()
  endif()
  if(NOT type STREQUAL "EXECUTABLE")
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND files ${headers})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# penwick_check_modules(PROGRAM target...): fails the configure step unless the module graph is
# the one PENWICK_MODULES describes. Every module uses only modules listed before it, links
# every module it includes a header of, and the program's targets (given last) use only listed
# modules. Run once, after every module and the program are defined.
function(penwick_check_modules)
  cmake_parse_arguments(C "" "" "PROGRAM" ${ARGN})
  list(LENGTH PENWICK_MODULES count)
  set(checked ${PENWICK_MODULES} ${C_PROGRAM})
  foreach(item IN LISTS checked)
    if(item IN_LIST PENWICK_MODULES)
      set(target penwick_${item})
      set(self ${item})
      list(FIND PENWICK_MODULES ${item} at)
    else()
      set(target ${item})
      set(self "")
      set(at ${count})  # the program comes after every module
    endif()
    _penwick_linked_modules(${target} linked)
    foreach(dep IN LISTS linked)
      list(FIND PENWICK_MODULES ${dep} depAt)
      if(depAt EQUAL -1)
        # Only the program's own targets may use its library.
        if(self OR NOT penwick_${dep} IN_LIST C_PROGRAM)
          message(FATAL_ERROR "${target} links penwick_${dep}, which is no module of PENWICK_MODULES")
        endif()
      elseif(NOT depAt LESS at)
        message(FATAL_ERROR "${target} links penwick_${dep}, but ${dep} is listed after it in "
                            "PENWICK_MODULES (CMakeLists.txt): a module may only use those before it")
      endif()
    endforeach()
    _penwick_target_files(${target} files)
    _penwick_included_modules("${files}" "${self}" included)
    foreach(dep IN LISTS included)
      if(NOT dep IN_LIST linked)
        message(FATAL_ERROR "${target} includes headers of ${dep} but does not declare it: "
                            "add penwick_${dep} to its DEPS")
      endif()
    endforeach()
  endforeach()
endfunction()

# Extra compile options of the test programs alone. The test run gives -O1: tests compile a
# third faster, and the code under test keeps the build's own level.
set(PENWICK_TEST_FLAGS "" CACHE STRING "Extra compile options of the test programs, e.g. -O1")
separate_arguments(PENWICK_TEST_OPTIONS UNIX_COMMAND "${PENWICK_TEST_FLAGS}")

# Time limits of one test case by tier; sanitizer builds and emulated runs need the slack.
set(PENWICK_TIMEOUT_unit 60)
set(PENWICK_TIMEOUT_integration 180)
set(PENWICK_TIMEOUT_e2e 300)
# ThreadSanitizer runs the code five to fifteen times slower: a unit case drawing many screens
# outgrew its minute there.
if(PENWICK_TSAN)
  foreach(tier unit integration e2e)
    math(EXPR PENWICK_TIMEOUT_${tier} "${PENWICK_TIMEOUT_${tier}} * 3")
  endforeach()
endif()

# The compile settings every test program shares, and with them the precompiled GoogleTest
# header below.
function(_penwick_test_flags target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${PENWICK_WARNINGS} ${PENWICK_TEST_OPTIONS})
  target_compile_definitions(${target} PRIVATE PENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  # Every test program gets it through one library or another; named here so that the header is
  # precompiled with it too, since the macro it defines would make a test refuse the header.
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

# GoogleTest's header, compiled once per build for every test program of a clang build (the two
# sanitizer tiers): parsing it is about a second of each test file's few, over a hundred test
# files a build. GCC 12 is left without it: reading a precompiled header, it reports the inlined
# copies of its own std::string as out of bounds, which it does not when it reads the text.
function(_penwick_test_pch)
  if(TARGET penwick_test_pch)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_library(penwick_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  _penwick_test_flags(penwick_test_pch)
  target_precompile_headers(penwick_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

# penwick_test(NAME SOURCES a_test.cpp DEPS penwick_x [TIER unit|integration|e2e])
# One GoogleTest executable per call. Each of its cases is its own CTest entry, NAME.Suite.Case,
# labelled with the tier (unit when not given): `ctest -L unit` runs one tier, and a failure
# names its case. Integration tests talk to real servers on loopback; e2e tests run the program.
# Cases run as separate processes, in parallel under `ctest -j`, so a fixture must take its
# ports and folders fresh (tests/testing does).
function(penwick_test name)
  cmake_parse_arguments(T "" "TIER" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  if(NOT T_TIER)
    set(T_TIER unit)
  endif()
  if(NOT DEFINED PENWICK_TIMEOUT_${T_TIER})
    message(FATAL_ERROR "penwick_test(${name}): TIER must be unit, integration or e2e")
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${T_SOURCES})
  _penwick_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest_main)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    _penwick_test_pch()
    target_precompile_headers(${name} REUSE_FROM penwick_test_pch)
  endif()
  # Listed when ctest runs rather than after linking, so that building never runs a test binary
  # (cross builds run them under an emulator, sanitizer builds slowly).
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_TIER} TIMEOUT ${PENWICK_TIMEOUT_${T_TIER}})
endfunction()

# penwick_bench(NAME SOURCES a.cpp DEPS penwick_x): a Google Benchmark program bench_NAME.
function(penwick_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT B_SOURCES)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${B_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(bench_${name} PRIVATE ${PENWICK_WARNINGS})
  target_compile_definitions(bench_${name} PRIVATE PENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# penwick_fuzz(NAME SOURCES a.cpp DEPS penwick_x): a libFuzzer target fuzz_NAME, seeded by
# scripts/fuzz.sh from fuzz/corpus/fuzz_NAME/.
function(penwick_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT F_SOURCES)
    return()
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  # The fuzz tier builds only its targets and what they link, not every module and tool.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers fuzz_${name})
endfunction()

# penwick_fuzz_folder(DEPS penwick_x): one libFuzzer target per fuzz_*.cpp of the calling folder.
function(penwick_fuzz_folder)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp)
  foreach(src IN LISTS targets)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${stem})
    penwick_fuzz(${name} SOURCES ${src} DEPS ${F_DEPS})
  endforeach()
endfunction()

# penwick_add_children(): adds every sub-folder that has a CMakeLists.txt; the executables they
# define land in ${CMAKE_BINARY_DIR}/<this folder's name>.
macro(penwick_add_children)
  get_filename_component(_penwick_here ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${_penwick_here})
  file(GLOB _penwick_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_penwick_child IN LISTS _penwick_children)
    if(EXISTS ${_penwick_child}/CMakeLists.txt)
      add_subdirectory(${_penwick_child})
    endif()
  endforeach()
endmacro()
