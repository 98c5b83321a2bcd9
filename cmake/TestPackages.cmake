# The default of BUILD_TESTS: ON where every package of the test list
# (deps/debian-test-packages.txt) is installed, OFF otherwise, so that a
# plain "cmake -S . -B out" builds the programs and tools on a machine set up
# with the build and run lists only. Configuring with -DBUILD_TESTS=ON
# requires the tests' programs and libraries and names the missing package.
set(TEST_PACKAGE_LIST ${CMAKE_CURRENT_LIST_DIR}/../deps/debian-test-packages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEST_PACKAGE_LIST})

# missing_test_packages(VAR): the packages of the test list that dpkg does
# not know as installed; empty where dpkg-query is not there to ask.
function(missing_test_packages var)
  file(STRINGS ${TEST_PACKAGE_LIST} lines)
  set(missing "")
  find_program(DPKG_QUERY_PROGRAM dpkg-query)
  mark_as_advanced(DPKG_QUERY_PROGRAM)
  if(DPKG_QUERY_PROGRAM)
    foreach(package IN LISTS lines)
      string(STRIP "${package}" package)
      if(package STREQUAL "" OR package MATCHES "^#")
        continue()
      endif()
      execute_process(COMMAND ${DPKG_QUERY_PROGRAM} -W -f=\${db:Status-Abbrev} ${package}
                      OUTPUT_VARIABLE status ERROR_QUIET RESULT_VARIABLE failed)
      if(failed OR NOT status MATCHES "^ii")
        list(APPEND missing ${package})
      endif()
    endforeach()
  endif()
  set(${var} "${missing}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED CACHE{BUILD_TESTS})
  missing_test_packages(missing)
  if(missing)
    list(JOIN missing " " missing_text)
    message(STATUS "Tests not built: the test list's packages ${missing_text} are missing "
                   "(./project.sh test installs them; then configure with -DBUILD_TESTS=ON)")
    set(BUILD_TESTS_DEFAULT OFF)
  else()
    set(BUILD_TESTS_DEFAULT ON)
  endif()
endif()
option(BUILD_TESTS "Build the tests (they need the packages of deps/debian-test-packages.txt)"
       ${BUILD_TESTS_DEFAULT})

# require_program(VAR NAME PACKAGE package [PATHS dir...]): finds the program
# NAME that tests, fuzz targets or benchmarks run, into the cache variable
# VAR; stops the configuration naming the Debian package when it is missing.
function(require_program var name)
  cmake_parse_arguments(R "" "PACKAGE" "PATHS" ${ARGN})
  find_program(${var} ${name} PATHS ${R_PATHS})
  if(NOT ${var})
    message(FATAL_ERROR "The tests need the program ${name}: install the Debian package "
                        "${R_PACKAGE} (./project.sh test installs deps/debian-test-packages.txt), "
                        "or configure with -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF")
  endif()
endfunction()

# require_package(NAME PACKAGE package [find_package arguments...]): the
# same for a CMake package of a library. A macro, so that the variables and
# targets of find_package reach the caller.
macro(require_package name)
  cmake_parse_arguments(R "" "PACKAGE" "" ${ARGN})
  find_package(${name} ${R_UNPARSED_ARGUMENTS})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "The tests need the library ${name}: install the Debian package "
                        "${R_PACKAGE} (./project.sh test installs deps/debian-test-packages.txt), "
                        "or configure with -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF")
  endif()
endmacro()
