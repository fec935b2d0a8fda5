# Shared build settings and the two helpers every module uses.

set(PENWICK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(PENWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PENWICK_FUZZ)
  # Libraries are built with coverage so the fuzzers can steer into them.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# penwick_module(NAME SOURCES a.cpp b.cpp DEPS penwick_base OpenSSL::SSL ...)
# Defines the static library penwick_NAME with src/ as its include root.
function(penwick_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT M_SOURCES)
    return()  # a module folder that has no sources yet
  endif()
  add_library(penwick_${name} STATIC ${M_SOURCES})
  target_include_directories(penwick_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(penwick_${name} PRIVATE ${PENWICK_WARNINGS})
  target_link_libraries(penwick_${name} PUBLIC ${M_DEPS})
endfunction()

# penwick_test(NAME SOURCES a_test.cpp DEPS penwick_x)
# One GoogleTest executable per call, registered with CTest under NAME.
function(penwick_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PENWICK_WARNINGS})
  target_compile_definitions(${name} PRIVATE PENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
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
