# Installs the engine built as KIND (static or shared) into a fresh prefix
# and checks it as another project sees it: what lies where, what a shared
# library exports, and three consumers: one that finds it with find_package,
# and a C++ and a C program built with the flags pkg-config gives. The build in BUILD_DIR
# is installed when it is of that kind (BUILT_KIND); otherwise the library
# and programs are built afresh from PROJECT_DIR.
cmake_minimum_required(VERSION 3.25)
foreach(variable KIND BUILT_KIND BUILD_DIR PROJECT_DIR WORK_DIR CONSUMER_DIR CXX_COMPILER
                 C_COMPILER BUILD_TYPE VERSION NM READELF PKG_CONFIG)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
set(soname libpattern.so.${major}.${minor})
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

set(build ${BUILD_DIR})
if(NOT KIND STREQUAL BUILT_KIND)
  set(build ${WORK_DIR}/build)
  if(KIND STREQUAL "shared")
    set(shared ON)
  else()
    set(shared OFF)
  endif()
  run("configuring the ${KIND} library" ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G Ninja
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DBUILD_SHARED_LIBS=${shared} -DPATTERN_WARNINGS_AS_ERRORS=ON
      -DPATTERN_BUILD_TESTS=OFF -DPATTERN_BUILD_EXAMPLES=OFF)
  run("building the ${KIND} library" ${CMAKE_COMMAND} --build ${build} --parallel 4)
endif()
run("installing" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

# Only the programs, only the public headers, and the library of one kind.
expect_entries(${prefix}/bin pattern-check pattern-grep)
expect_entries(${prefix}/share man bash-completion)
expect_entries(${prefix}/share/man/man1 pattern-grep.1)
expect_entries(${prefix}/share/bash-completion/completions pattern-grep)
# The manual page names this version in its title line.
file(READ ${prefix}/share/man/man1/pattern-grep.1 manual)
string(REPLACE "." "\\." version_text "${VERSION}")
if(NOT manual MATCHES "^\\.TH PATTERN-GREP 1 [^\n]* \"pattern ${version_text}\"")
  message(FATAL_ERROR "the manual page does not name version ${VERSION}")
endif()
expect_entries(${prefix}/include/pattern allocation.h export.h growable_array.h listing.h
               match_context.h matches.h pattern.h pattern_c.h replace.h translate.h version.h)
if(KIND STREQUAL "shared")
  expect_entries(${prefix}/lib cmake pkgconfig libpattern.so ${soname} libpattern.so.${VERSION})
else()
  expect_entries(${prefix}/lib cmake pkgconfig libpattern.a)
endif()
expect_entries(${prefix}/lib/pkgconfig pattern.pc)
foreach(file patternConfig.cmake patternConfigVersion.cmake patternTargets.cmake)
  if(NOT EXISTS ${prefix}/lib/cmake/pattern/${file})
    message(FATAL_ERROR "not installed: lib/cmake/pattern/${file}")
  endif()
endforeach()

# Each component into a prefix of its own: together they are the whole
# installation, and each holds only its part.
foreach(component runtime development tools)
  run("installing the ${component} component" ${CMAKE_COMMAND} --install ${build}
      --prefix ${WORK_DIR}/${component} --component ${component})
endforeach()
if(KIND STREQUAL "shared")
  expect_entries(${WORK_DIR}/runtime lib)
  expect_entries(${WORK_DIR}/runtime/lib ${soname} libpattern.so.${VERSION})
  expect_entries(${WORK_DIR}/development/lib cmake pkgconfig libpattern.so)
else()
  expect_entries(${WORK_DIR}/runtime)
  expect_entries(${WORK_DIR}/development/lib cmake pkgconfig libpattern.a)
endif()
expect_entries(${WORK_DIR}/development include lib)
expect_entries(${WORK_DIR}/tools bin share)
expect_entries(${WORK_DIR}/tools/bin pattern-check pattern-grep)
expect_entries(${WORK_DIR}/tools/share man bash-completion)

# Each public header compiles on its own from the prefix.
file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/pattern/*.h)
foreach(header ${headers})
  file(WRITE ${WORK_DIR}/header.cpp "#include <${header}>\n")
  run("compiling ${header} alone" ${CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror -fsyntax-only
      -I${prefix}/include ${WORK_DIR}/header.cpp)
endforeach()

# The shared library is named for the minor version and exports only the
# public classes and functions.
if(KIND STREQUAL "shared")
  run("reading the library" ${READELF} -d ${prefix}/lib/libpattern.so)
  if(NOT out MATCHES "\\(SONAME\\)[^\n]*\\[${soname}\\]")
    message(FATAL_ERROR "libpattern.so has no soname ${soname}:\n${out}")
  endif()
  run("listing the exports" ${NM} -D -C --defined-only ${prefix}/lib/libpattern.so)
  string(REGEX REPLACE "\n$" "" out "${out}")
  string(REPLACE "\n" ";" symbols "${out}")
  set(public "pattern::(CPattern|CMatchContext)::")
  string(APPEND public "|pattern::(GetInstructionInfo|GetParseErrorName|DescribeParseError|GetMatchStatusName|DescribeMatchStatus|Version)\\(")
  string(APPEND public "|pattern::(GetEditStatusName|DescribeEditStatus|QuoteLiteral|CheckReplacement|ReplaceFirst|ReplaceAll|Split)\\(")
  string(APPEND public "|pattern::(FormatListing|FormatPlan|Allocate|Reallocate|Free)[[(]")
  # The C API's functions.
  string(APPEND public "|^[0-9a-f]+ T pattern_[a-z_]+$")
  string(APPEND public "|pattern::(Translate|GetTranslateErrorName|DescribeTranslateError|FormatTranslateError|GetSourceGroup)[[(]")
  # The standard library's templates that the listings and the translator
  # instantiate are weak copies, which every library that uses them exports
  # alike; some have a decltype return type.
  string(APPEND public "|^[0-9a-f]+ [uVW] (decltype ?\\(.*\\) )?([^(]* )?std::")
  set(matched "")
  set(searched "")
  foreach(symbol ${symbols})
    if(NOT symbol MATCHES "${public}")
      message(FATAL_ERROR "libpattern.so exports '${symbol}'")
    endif()
    if(symbol MATCHES " pattern::CPattern::Match\\(")
      set(matched yes)
    endif()
    if(symbol MATCHES " T pattern_search$")
      set(searched yes)
    endif()
  endforeach()
  if(NOT matched OR NOT searched)
    message(FATAL_ERROR "libpattern.so does not export CPattern::Match and pattern_search:\n${out}")
  endif()
endif()

# Whether PROGRAM was linked against the shared library, as KIND says.
function(expect_linked program)
  run("reading ${program}" ${READELF} -d ${program})
  string(FIND "${out}" "[${soname}]" at)
  if(KIND STREQUAL "shared" AND at EQUAL -1)
    message(FATAL_ERROR "${program} does not load ${soname}:\n${out}")
  elseif(KIND STREQUAL "static" AND NOT at EQUAL -1)
    message(FATAL_ERROR "${program} loads ${soname}, but the library is static")
  endif()
endfunction()

# An installed program runs from the prefix as it is, shared library or not.
expect_linked(${prefix}/bin/pattern-grep)
run("pattern-grep --version" ${prefix}/bin/pattern-grep --version)
if(NOT out STREQUAL "pattern-grep ${VERSION}\n")
  message(FATAL_ERROR "pattern-grep --version printed '${out}'")
endif()

# What each consumer must print: the version macro, the library's version,
# then the match.
function(expect_consumer program)
  expect_linked(${program})
  run("running ${program}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${program})
  if(NOT out STREQUAL "${VERSION} ${VERSION} bob\n")
    message(FATAL_ERROR "${program} printed '${out}'")
  endif()
endfunction()

# find_package, asking for this version; a later minor version is refused.
math(EXPR next_minor "${minor} + 1")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/refused -G Ninja
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                        -DPATTERN_VERSION=${major}.${next_minor}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "find_package accepted version ${major}.${next_minor}")
endif()
run("configuring the find_package consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR}
    -B ${WORK_DIR}/consumer -G Ninja -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DPATTERN_VERSION=${VERSION})
run("building the find_package consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
expect_consumer(${WORK_DIR}/consumer/consumer)

# pkg-config, seeing only this prefix.
set(pkg_env ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig PKG_CONFIG_PATH=)
run("pkg-config --modversion" ${pkg_env} ${PKG_CONFIG} --modversion pattern)
if(NOT out STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config gives version '${out}'")
endif()
run("pkg-config --cflags --libs" ${pkg_env} ${PKG_CONFIG} --cflags --libs pattern)
separate_arguments(flags UNIX_COMMAND "${out}")
run("building the pkg-config consumer" ${CXX_COMPILER} -std=c++17
    ${CONSUMER_DIR}/consumer.cpp ${flags} -o ${WORK_DIR}/pkg-config-consumer)
expect_consumer(${WORK_DIR}/pkg-config-consumer)

# A C program, which links the C++ runtime that a static library needs as
# pkg-config --static says.
run("pkg-config --static" ${pkg_env} ${PKG_CONFIG} --cflags --libs --static pattern)
separate_arguments(flags UNIX_COMMAND "${out}")
run("building the C consumer" ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror
    ${CONSUMER_DIR}/consumer.c ${flags} -o ${WORK_DIR}/c-consumer)
expect_consumer(${WORK_DIR}/c-consumer)
