# `cmake --install`: the component library, the platform libraries, the
# public headers (ours and the platform's they name), a CMake package and a
# pkg-config file, all under the prefix. Installed libraries find each other
# beside themselves, so the tree can be moved as a whole.
include(CMakePackageConfigHelpers)

install(TARGETS GrivexProvider EXPORT GrivexProviderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/grivex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# What a host links to call the platform itself (the runtime, strings, XML,
# streams...): every platform library, and the headers.
get_property(grivex_platform_libraries GLOBAL PROPERTY GRIVEX_PLATFORM_LIBRARIES)
add_library(grivex_platform INTERFACE)
set_target_properties(grivex_platform PROPERTIES EXPORT_NAME Platform)
target_link_libraries(grivex_platform INTERFACE ${grivex_platform_libraries})
target_include_directories(grivex_platform INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS grivex_platform EXPORT GrivexProviderTargets)

install(EXPORT GrivexProviderTargets NAMESPACE GrivexProvider::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/GrivexProvider)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/GrivexProviderConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/GrivexProviderConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/GrivexProvider)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/GrivexProviderConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/GrivexProviderConfig.cmake
  ${CMAKE_BINARY_DIR}/package/GrivexProviderConfigVersion.cmake
  ${CMAKE_BINARY_DIR}/package/GrivexProviderDependencies.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/GrivexProvider)

# pkg-config: paths relative to the file, so the tree can be moved. The
# platform libraries that holders reach only through the runtime are kept
# linked (--no-as-needed), as in the build.
set(GRIVEX_PC_LIBS "")
foreach(lib ${grivex_platform_libraries})
  string(APPEND GRIVEX_PC_LIBS " -l${lib}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/grivex-provider.pc.in ${CMAKE_BINARY_DIR}/package/grivex-provider.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/grivex-provider.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
