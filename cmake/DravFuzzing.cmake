# drav_add_fuzzer(<name> SOURCES <files...> [INCLUDES <dirs...>] [LIBS <targets...>]
#                 CORPUS <dir> [DICT <file>])
#
# One libFuzzer target. With DRAV_FUZZ=ON (clang only) the whole tree is
# compiled with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage, so the code a fuzzer reaches through the libraries it links is
# instrumented as well; every fuzzer is a dependency of the target
# drav_fuzzers and a line of <build>/fuzzers.txt (name|binary|corpus|dict),
# which scripts/fuzz reads. With DRAV_FUZZ=OFF nothing is added.
option(DRAV_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(DRAV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DRAV_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-g -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(drav_fuzzers)
  set_property(GLOBAL PROPERTY DRAV_FUZZERS "")
endif()

function(drav_add_fuzzer name)
  if(NOT DRAV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;DICT" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(drav_fuzzers ${name})
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE)
  set(dict "")
  if(F_DICT)
    get_filename_component(dict "${F_DICT}" ABSOLUTE)
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAV_FUZZERS "${name}|$<TARGET_FILE:${name}>|${corpus}|${dict}")
endfunction()

# Called once at the end of the top-level list: writes fuzzers.txt.
function(drav_write_fuzzer_list)
  if(NOT DRAV_FUZZ)
    return()
  endif()
  get_property(fuzzers GLOBAL PROPERTY DRAV_FUZZERS)
  list(JOIN fuzzers "\n" lines)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.txt" CONTENT "${lines}\n")
endfunction()
