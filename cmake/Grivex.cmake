# grivex_platform_library(NAME DIR DEFINE LIBS...): one shared library per
# platform stand-in, built from DIR/src/*.cpp with DIR/include public.
function(grivex_platform_library name dir define)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  add_library(${name} SHARED ${srcs})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${dir}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_definitions(${name} PRIVATE ${define})
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY GRIVEX_PLATFORM_LIBRARIES ${name})
  target_link_options(${name} PRIVATE ${GRIVEX_NO_UNDEFINED})
  install(TARGETS ${name} EXPORT GrivexProviderTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# grivex_test(NAME DIR LIBS...): one GoogleTest program from DIR/*.cpp.
function(grivex_test name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    GRIVEX_LIBRARY_PATH="$<TARGET_FILE:GrivexProvider>"
    GRIVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${name} GrivexProvider)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KELO_REGISTRY_FILE=${CMAKE_BINARY_DIR}/test-registry/${name}.txt")
endfunction()
