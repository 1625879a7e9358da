# drav_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>] [POSTGRES]
#                [SHORT_TIMEOUT <seconds> <gtest filter>])
#
# One GoogleTest executable, discovered by CTest with the given label (one
# label per subsystem, for `ctest -L`). Tests run with a private registry hive
# and application-data folder unless the test sets its own. Its main() fails
# a test that ends with more live COM objects than it began with
# (testing/include/drav/testing/live_objects.h).
#
# POSTGRES: the tests use the throw-away PostgreSQL server of the CTest
# fixture "postgres" (scripts/pg-server, started before them and stopped
# after them, also when they fail); they find its socket folder in the
# compile definition DRAV_PG_TEST_SOCKET. Where the server cannot start,
# CTest does not run them; a program run alone skips them saying why, or
# fails them under DRAV_REQUIRE_TOOLS (testing/include/drav/testing/required_tool.h).
#
# SHORT_TIMEOUT: the tests the filter names ("Suite.Test/*:Suite.Other") get
# a CTest timeout of their own, shorter than the run's. They are sweeps that
# repeat a piece of work with a fault at every step: a step that leaves a
# session open makes the next round wait on its lock, which on the server
# has no end, and the test should fail in seconds rather than at the run's
# timeout.
include(GoogleTest)

# One server per build folder, in a short path (socket paths are limited to
# about a hundred bytes).
string(MD5 _drav_pg_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_drav_pg_hash}" 0 12 _drav_pg_hash)
set(DRAV_PG_TEST_DIR "/tmp/drav-pg-${_drav_pg_hash}" CACHE PATH "Folder of the tests' throw-away PostgreSQL server")

function(_drav_pg_fixture)
  get_property(done GLOBAL PROPERTY DRAV_PG_FIXTURE_DEFINED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY DRAV_PG_FIXTURE_DEFINED TRUE)
  add_test(NAME postgres_server_start COMMAND "${PROJECT_SOURCE_DIR}/scripts/pg-server" start "${DRAV_PG_TEST_DIR}")
  add_test(NAME postgres_server_stop COMMAND "${PROJECT_SOURCE_DIR}/scripts/pg-server" stop "${DRAV_PG_TEST_DIR}")
  set_tests_properties(postgres_server_start PROPERTIES FIXTURES_SETUP postgres LABELS postgres)
  set_tests_properties(postgres_server_stop PROPERTIES FIXTURES_CLEANUP postgres LABELS postgres)
endfunction()

function(drav_add_gtest name)
  if(NOT DRAV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "POSTGRES" "LABEL" "SOURCES;LIBS;SHORT_TIMEOUT" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${DRAV_TEST_LABEL})  # the label of the component group around
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} drav_testing_main GTest::gtest Threads::Threads)
  # A test program loads every library it links, even one it only creates
  # classes of by CLSID: a loaded platform library serves its classes without
  # the hive, which the tests' hives do not register them in.
  target_link_options(${name} PRIVATE "LINKER:--no-as-needed")
  # GoogleTest's header is the heaviest part of every test file. GCC 12 loses
  # the system-header mark of what comes out of a precompiled header and then
  # reports its own inlined std::string copies as out of bounds or overflowing.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  target_compile_options(${name} PRIVATE "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow>")
  set(extra)
  if(T_POSTGRES)
    _drav_pg_fixture()
    target_compile_definitions(${name} PRIVATE "DRAV_PG_TEST_SOCKET=\"${DRAV_PG_TEST_DIR}/socket\"")
    set(extra FIXTURES_REQUIRED postgres)
  endif()
  # A test that sets no hive of its own never reads or writes the user's.
  set(filter)
  if(T_SHORT_TIMEOUT)
    list(LENGTH T_SHORT_TIMEOUT n)
    if(NOT n EQUAL 2)
      message(FATAL_ERROR "drav_add_gtest(${name}): SHORT_TIMEOUT takes <seconds> <gtest filter>")
    endif()
    list(GET T_SHORT_TIMEOUT 0 seconds)
    list(GET T_SHORT_TIMEOUT 1 short)
    set(filter TEST_FILTER "-${short}")
    gtest_discover_tests(${name}
      TEST_FILTER "${short}"
      PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.hive" ${extra}
                 TIMEOUT ${seconds}
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  gtest_discover_tests(${name}
    ${filter}
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.hive" ${extra}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
