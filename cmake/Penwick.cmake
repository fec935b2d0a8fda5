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
  add_library(penwick_${name} STATIC ${M_SOURCES})
  target_include_directories(penwick_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(penwick_${name} PRIVATE ${PENWICK_WARNINGS})
  target_link_libraries(penwick_${name} PUBLIC ${M_DEPS})
endfunction()

# penwick_test(NAME SOURCES a_test.cpp DEPS penwick_x)
# One GoogleTest executable per call, registered with CTest under NAME.
function(penwick_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PENWICK_WARNINGS})
  target_compile_definitions(${name} PRIVATE PENWICK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
