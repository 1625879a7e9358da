# The public SDK: the `Ondrel::Ondrel` target and the CMake package that
# `find_package(Ondrel CONFIG)` finds in an installed tree.
include(CMakePackageConfigHelpers)

get_property(DRAV_SDK_LIBRARIES GLOBAL PROPERTY DRAV_SDK_LIBRARIES)
add_library(Ondrel INTERFACE)
target_link_libraries(Ondrel INTERFACE ${DRAV_SDK_LIBRARIES})
install(TARGETS Ondrel EXPORT OndrelTargets)

install(EXPORT OndrelTargets NAMESPACE Ondrel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrel)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OndrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OndrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrel)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OndrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OndrelConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/OndrelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrel)

# The client guide and the example client, as the SDK's documentation:
# scripts/test builds the example against the installed SDK.
install(FILES ${PROJECT_SOURCE_DIR}/sdk/CLIENT_GUIDE.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/Ondrel)
install(FILES ${PROJECT_SOURCE_DIR}/sdk/example/CMakeLists.txt ${PROJECT_SOURCE_DIR}/sdk/example/catalog_example.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/Ondrel/example)
