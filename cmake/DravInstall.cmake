# drav_install_library(<target> [HEADERS <dir>...])
#
# Installs a library of the SDK into lib/ as part of the export set that the
# `Ondrel` CMake package carries, and its public header folders into include/.
function(drav_install_library target)
  cmake_parse_arguments(I "" "" "HEADERS" ${ARGN})
  install(TARGETS ${target} EXPORT OndrelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(dir ${I_HEADERS})
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endforeach()
endfunction()

# drav_sdk_link(<target>...): libraries that Ondrel::Ondrel links for clients.
function(drav_sdk_link)
  set_property(GLOBAL APPEND PROPERTY DRAV_SDK_LIBRARIES ${ARGN})
endfunction()

# drav_install_tool(<target>): a command-line tool of the SDK, into bin/.
function(drav_install_tool target)
  install(TARGETS ${target} EXPORT OndrelTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
