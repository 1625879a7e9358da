# drav_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>])
#
# One GoogleTest executable, discovered by CTest with the given label (one
# label per subsystem, for `ctest -L`). Tests run with a private registry hive
# and application-data folder unless the test sets its own.
include(GoogleTest)

function(drav_add_gtest name)
  if(NOT DRAV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${DRAV_TEST_LABEL})  # the label of the component group around
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # GoogleTest's header is the heaviest part of every test file. GCC 12 loses
  # the system-header mark of what comes out of a precompiled header and then
  # reports its own inlined std::string copies as out of bounds or overflowing.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  target_compile_options(${name} PRIVATE "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow>")
  # A test that sets no hive of its own never reads or writes the user's.
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.hive"
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
