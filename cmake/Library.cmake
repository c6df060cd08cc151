# libGrivexProvider.so: every source of the component library. The objects
# are built once and linked twice: into the shared library hosts load, and
# into a static archive that the tests of internal pieces link directly.
set(GRIVEX_SOURCE_DIRS framework mapservice/requests mapservice/results elements
    features/annotation features/dimension utilities)
set(GRIVEX_SOURCES)
foreach(d ${GRIVEX_SOURCE_DIRS})
  file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
  list(APPEND GRIVEX_SOURCES ${s})
endforeach()

# The module's load-time code builds the class table and runs the entry
# point after every other file-scope object of the library is built, and its
# unload code runs before they go: its object comes last in link order.
list(REMOVE_ITEM GRIVEX_SOURCES ${CMAKE_SOURCE_DIR}/framework/module.cpp)
list(APPEND GRIVEX_SOURCES ${CMAKE_SOURCE_DIR}/framework/module.cpp)

# The HTML standard's named character references, from the table that
# Python's standard library carries, for the sanitiser's decoder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(GRIVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${GRIVEX_GENERATED_DIR}/html_entities.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GRIVEX_GENERATED_DIR}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/html_entities.py ${GRIVEX_GENERATED_DIR}/html_entities.inc
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/html_entities.py
  COMMENT "Writing the HTML named character references")

# The sanitiser reads megabyte texts character by character, and its tests
# give it such texts under the sanitizer build too: there its sources are
# optimised (and instrumented all the same), or the unoptimised string
# and pattern code takes minutes.
if(GRIVEX_SANITIZE)
  file(GLOB grivex_text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/utilities/*.cpp)
  set_source_files_properties(${grivex_text_sources} PROPERTIES COMPILE_OPTIONS -O2)
endif()

add_library(grivex_objects OBJECT ${GRIVEX_SOURCES} ${GRIVEX_GENERATED_DIR}/html_entities.inc)
target_include_directories(grivex_objects PUBLIC
  ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/resources ${GRIVEX_GENERATED_DIR})
target_link_libraries(grivex_objects PUBLIC kcom kreg ksystem Tessum kgeometry kdisplay kdata kcarto Wistane Sallowe GrivexLib VlsCoreLib kscript kgdi klabel ktext Pendrow grivex_resources
  Boost::regex ICU::uc ICU::i18n)
add_dependencies(grivex_objects grivex_resources)
# The reversed-domain package of the AMF class aliases of related-record
# results (docs/FORMATS.md).
set(GRIVEX_AMF_PACKAGE_PREFIX "com.kelo.tolvar" CACHE STRING "Package prefix of the AMF class aliases")
target_compile_definitions(grivex_objects PRIVATE GRIVEX_AMF_PACKAGE_PREFIX="${GRIVEX_AMF_PACKAGE_PREFIX}")

add_library(GrivexProvider SHARED $<TARGET_OBJECTS:grivex_objects> $<TARGET_OBJECTS:grivex_resources>)
target_link_libraries(GrivexProvider PRIVATE grivex_objects)
set_target_properties(GrivexProvider PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/framework/exports.map)
target_link_options(GrivexProvider PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/framework/exports.map ${GRIVEX_NO_UNDEFINED})

add_library(grivex_static STATIC $<TARGET_OBJECTS:grivex_objects> $<TARGET_OBJECTS:grivex_resources>)
target_link_libraries(grivex_static PUBLIC grivex_objects)
