# orvane_idl_library(<name> IDL <main.idl> PREFIX <orvane/<group>/idl>)
#
# Compiles the IDL of a platform library (a main file that holds the library
# block and includes one fragment per topic from its folder) with the type
# library's generator into one header per fragment, <PREFIX>/<fragment>.h in
# the build tree, <PREFIX>/forward.h, which declares every interface of
# the library ahead, and <PREFIX>/registration.h, which lists the library's
# classes (declared in its coclasses.idl) with what its DllRegisterServer
# writes for each; and makes the INTERFACE library <name> that carries them:
# the group's libraries link it, and the SDK installs the headers into
# include/ beside the hand-kept ones that include them. The generator writes
# a header only when its text changed, so an edit of one fragment recompiles
# only what includes that fragment's header.
#
# INTERNAL: the interfaces a component group's objects call on one another
# inside the components library (PREFIX drav/<group>/idl); no client sees
# them, so nothing of them is installed.
function(orvane_idl_library name)
  cmake_parse_arguments(I "INTERNAL" "IDL;PREFIX" "" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(idl ${I_IDL} ABSOLUTE)
  get_filename_component(dir ${idl} DIRECTORY)
  file(GLOB fragments CONFIGURE_DEPENDS ${dir}/*.idl)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_include)
  set(headers)
  foreach(fragment IN LISTS fragments)
    get_filename_component(stem ${fragment} NAME_WE)
    list(APPEND headers ${out}/${I_PREFIX}/${stem}.h)
  endforeach()
  # Every interface of the library declared ahead, for headers that only
  # point at them.
  list(APPEND headers ${out}/${I_PREFIX}/forward.h)
  # Its classes with what its DllRegisterServer writes for each.
  list(APPEND headers ${out}/${I_PREFIX}/registration.h)
  set(generator ${PROJECT_SOURCE_DIR}/typelib/generator/ondrel_idl.py)
  file(GLOB generator_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/typelib/generator/idlc/*.py)
  file(RELATIVE_PATH idl_name ${PROJECT_SOURCE_DIR} ${idl})
  add_custom_command(
    OUTPUT ${headers}
    COMMAND Python3::Interpreter ${generator} ${idl} --platform ${out} --prefix ${I_PREFIX}
            --idl-name ${idl_name} --quiet
    DEPENDS ${fragments} ${generator} ${generator_files}
    COMMENT "Compiling the IDL of ${name}"
    VERBATIM)
  add_custom_target(${name}_generated DEPENDS ${headers})
  add_library(${name} INTERFACE)
  add_dependencies(${name} ${name}_generated)
  if(I_INTERNAL)
    target_include_directories(${name} INTERFACE ${out})
    return()
  endif()
  target_include_directories(${name} INTERFACE
    $<BUILD_INTERFACE:${out}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${name} EXPORT OndrelTargets)
  install(DIRECTORY ${out}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()
