# cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_DIR=... -DGENERATOR=... -DCXX=...
#   -P install_test.cmake
# Installs the build into WORK_DIR/prefix, builds the host of HOST_DIR
# against it both ways, runs each and checks what it prints.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(expect_host what library)
  run("${what}: the host" ${ARGN} ${library})
  if(NOT out MATCHES "<Name>installed</Name>")
    message(FATAL_ERROR "${what}: the host printed:\n${out}")
  endif()
  message(STATUS "${what}: the host ran")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The tree holds what it must, and nothing of the source or build tree.
foreach(f lib/libGrivexProvider.so lib/libkcom.so include/grivex/grivex.h include/platform/com.h
    lib/cmake/GrivexProvider/GrivexProviderConfig.cmake lib/pkgconfig/grivex-provider.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the installed tree has no ${f}")
  endif()
endforeach()
file(GLOB_RECURSE cmake_files ${prefix}/lib/cmake/*.cmake)
foreach(f ${cmake_files})
  file(READ ${f} text)
  if(text MATCHES "${BUILD_DIR}")
    message(FATAL_ERROR "${f} names the build tree")
  endif()
endforeach()

# find_package
run("configure the host" ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/cmake-host -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run("build the host" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-host)
file(READ ${WORK_DIR}/cmake-host/library.txt library)
expect_host("find_package" ${library} ${WORK_DIR}/cmake-host/installed_host)

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs grivex-provider)
string(STRIP "${out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run("pkg-config" pkg-config --variable=module grivex-provider)
string(STRIP "${out}" module)
run("build the host with pkg-config" ${CXX} -std=c++20 ${HOST_DIR}/main.cpp ${flags} -o ${WORK_DIR}/pc-host)
expect_host("pkg-config" ${module} ${WORK_DIR}/pc-host)
