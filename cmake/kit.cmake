# kit_library(NAME [DEPS ...] [PRIVATE_DEPS ...] SOURCES ...)
# One folder, one library. The dependency lists are the architecture.
function(kit_library name)
  cmake_parse_arguments(KL "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${KL_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${KL_DEPS} PRIVATE kit_warnings ${KL_PRIVATE_DEPS})
endfunction()

# kit_test(NAME SOURCES ... DEPS ...)
# A GoogleTest executable whose tests CTest runs one process each.
function(kit_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${KT_DEPS} GTest::gtest GTest::gtest_main kit_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
