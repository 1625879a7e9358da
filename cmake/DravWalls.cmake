# The walls between groups, for scripts/include-walls: once every folder has
# been read, <build>/drav_targets.json lists each target of the project with
# its folders, its sources, its own include folders (public and private, as
# written), the libraries it links (with the visibility CMake gives them) and
# those it passes on to what links it. The checker reads the file beside
# compile_commands.json and fails on an include that reaches outside the
# groups a target depends on.

function(_drav_json_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# drav_targets_below(<dir> <out> [<type>]): the targets that <dir> and the
# folders below it define (of that TYPE only, when given).
function(drav_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT ARGV2 OR type STREQUAL ARGV2)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    drav_targets_below("${sub}" more ${ARGV2})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_drav_write_targets)
  drav_targets_below("${CMAKE_SOURCE_DIR}" targets)
  set(entries "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    set(fields "")
    foreach(p SOURCE_DIR BINARY_DIR TYPE SOURCES INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES LINK_LIBRARIES
              INTERFACE_LINK_LIBRARIES)
      get_target_property(v ${t} ${p})
      if(NOT v)
        set(v "")
      endif()
      _drav_json_string(text "${v}")
      if(fields)
        string(APPEND fields ", ")
      endif()
      string(APPEND fields "\"${p}\": ${text}")
    endforeach()
    if(entries)
      string(APPEND entries ",\n")
    endif()
    string(APPEND entries "  \"${t}\": {${fields}}")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/drav_targets.json" "{\n${entries}\n}\n")
endfunction()

# drav_write_targets(): called at the end of the top-level list, so that the
# file is written after the deferred calls that folders registered (the
# components library's links to its groups); with the tests, the check on
# this tree and the checker's own tests (label build).
function(drav_write_targets)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _drav_write_targets)
  if(DRAV_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME build_include_walls COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/include-walls
                                              ${CMAKE_BINARY_DIR})
    add_test(NAME build_include_walls_checker
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/tests/include_walls_test.py)
    set_tests_properties(build_include_walls build_include_walls_checker PROPERTIES LABELS build)
  endif()
endfunction()
