# Builds the project in CONSUMER_DIR, which takes in the engine from
# PROJECT_DIR with add_subdirectory, on a toolchain whose code is not
# position-independent by default, and checks what the engine leaves there:
# no tests, programs or examples built, the consumer's shared library links
# and runs, and nothing of the engine installed unless PATTERN_INSTALL asks.
cmake_minimum_required(VERSION 3.25)
foreach(variable PROJECT_DIR WORK_DIR CONSUMER_DIR CXX_COMPILER BUILD_TYPE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G Ninja
    -DPATTERN_SOURCE_DIR=${PROJECT_DIR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_CXX_FLAGS=-fno-pie
    -DCMAKE_EXE_LINKER_FLAGS=-no-pie)
run("building the consumer" ${CMAKE_COMMAND} --build ${build} --parallel 4)
run("running the consumer" ${build}/subproject_consumer)
if(NOT out STREQUAL "bob\n")
  message(FATAL_ERROR "the consumer printed '${out}'")
endif()

# The consumer's own files, and none of the engine's.
run("installing the consumer" ${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
expect_entries(${WORK_DIR}/prefix bin lib)
expect_entries(${WORK_DIR}/prefix/bin subproject_consumer)
expect_entries(${WORK_DIR}/prefix/lib libmail.so)

# Asked for, the engine's development files are installed; there are no
# programs to install.
run("configuring with PATTERN_INSTALL" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build}
    -DPATTERN_INSTALL=ON)
foreach(component development tools)
  run("installing the ${component} component" ${CMAKE_COMMAND} --install ${build}
      --prefix ${WORK_DIR}/${component} --component ${component})
endforeach()
expect_entries(${WORK_DIR}/development include lib)
expect_entries(${WORK_DIR}/development/lib cmake pkgconfig libpattern.a)
if(NOT EXISTS ${WORK_DIR}/development/include/pattern/pattern.h)
  message(FATAL_ERROR "the headers are not installed with PATTERN_INSTALL")
endif()
expect_entries(${WORK_DIR}/tools)
