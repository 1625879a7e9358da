# drav_add_gtest(<name> LABEL <label> SOURCES <files...> [LIBS <targets...>] [POSTGRES]
#                [SERIAL <gtest filter>])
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
# compile definition DRAV_PG_TEST_SOCKET.
#
# SERIAL: the tests the filter names ("Suite.Test:Suite.Other") run alone
# (CTest's RUN_SERIAL). They are races of several processes on one database
# that wait on each other's synced commits; next to the tests that write
# files of many MiB their waits can outlast the database's busy timeout.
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
  cmake_parse_arguments(T "POSTGRES" "LABEL;SERIAL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${DRAV_TEST_LABEL})  # the label of the component group around
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} drav_testing_main GTest::gtest Threads::Threads)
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
  if(T_SERIAL)
    set(filter TEST_FILTER "-${T_SERIAL}")
    gtest_discover_tests(${name}
      TEST_FILTER "${T_SERIAL}"
      PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.hive" ${extra}
                 RUN_SERIAL TRUE
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  gtest_discover_tests(${name}
    ${filter}
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "ORVANE_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.hive" ${extra}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
