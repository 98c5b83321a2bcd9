# add_gtest(NAME SOURCES... LIBS libs... [LABELS labels...] [NO_MAIN] [NO_PCH]
#           [TEST_PREFIX prefix] [ENVIRONMENT VAR=value...]): one
# GoogleTest executable whose cases are registered with CTest one by one.
# Every case carries all of LABELS, and "unit" unless the program is marked
# "e2e" (it runs built programs) or "long". NO_MAIN: the sources have their
# own main (GoogleTest's is not linked). NO_PCH: the sources are compiled
# with flags that the shared precompiled header was not made with (such as
# the -pthread of a library's pkg-config flags), so they cannot use it.
# TEST_PREFIX goes before each case's name (one prefix selects a whole
# suite); ENVIRONMENT is set for every case.
function(add_gtest name)
  cmake_parse_arguments(T "NO_MAIN;NO_PCH" "TEST_PREFIX" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_gtest(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${T_SOURCES})
  set(main GTest::gtest_main)
  if(T_NO_MAIN)
    set(main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest ${main} GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARGET gtest_pch AND NOT T_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM gtest_pch)
    target_compile_options(${name} PRIVATE ${TEST_PCH_OPTIONS})
  endif()
  set(labels ${T_LABELS})
  if(NOT "e2e" IN_LIST labels AND NOT "long" IN_LIST labels)
    list(APPEND labels unit)
  endif()
  # gtest_discover_tests flattens a list given in its PROPERTIES to its
  # first item, so the labels are set by a script of their own that CTest
  # runs after the discovery script, over the list of cases it found.
  # The environment goes the same way, for the same reason.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS
                       TEST_PREFIX "${T_TEST_PREFIX}")
  set(environment)
  if(T_ENVIRONMENT)
    set(environment " ENVIRONMENT \"${T_ENVIRONMENT}\"")
  endif()
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\"${environment})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# add_fuzz_target(NAME SOURCES... LIBS libs... CORPUS dir): a libFuzzer
# binary, and a CTest case that replays every file of its corpus once.
function(add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz.${name}.corpus
           COMMAND ${name} -runs=0 ${F_CORPUS})
  set_tests_properties(fuzz.${name}.corpus PROPERTIES LABELS fuzz)
endfunction()

# add_output_test(NAME <ctest name> COMMAND <target or path> [ARGS <args...>]
#                 [ENV <VAR=VALUE...>] [STDIN <file>] [STDOUT <file>]
#                 [STDERR <file>] [EXIT <n>] [LABELS <labels...>]
#                 [RESOURCE_LOCK <name>] [TIMEOUT <seconds>]
#                 [WORKING_DIRECTORY <dir>])
# Runs the program and compares its whole standard output and error with the
# files of the expected text (relative paths from the calling folder; a file
# not given means "must be empty") and its exit status with EXIT (default 0,
# low 8 bits). An expected line beginning with "re:" is a Python regular
# expression the whole actual line must match.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVEX_CHECK_OUTPUT ${CMAKE_CURRENT_LIST_DIR}/check_output.py)
function(add_output_test)
  cmake_parse_arguments(O "" "NAME;COMMAND;STDIN;STDOUT;STDERR;EXIT;RESOURCE_LOCK;TIMEOUT;WORKING_DIRECTORY"
                        "ARGS;ENV;LABELS" ${ARGN})
  if(NOT O_NAME OR NOT O_COMMAND)
    message(FATAL_ERROR "add_output_test needs NAME and COMMAND")
  endif()
  if(O_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_output_test(${O_NAME}): unknown arguments ${O_UNPARSED_ARGUMENTS}")
  endif()
  set(program ${O_COMMAND})
  if(TARGET ${O_COMMAND})
    set(program $<TARGET_FILE:${O_COMMAND}>)
  endif()
  set(exit 0)
  if(DEFINED O_EXIT)
    math(EXPR exit "(${O_EXIT}) & 255")
  endif()
  set(checker_args --exit ${exit})
  foreach(stream STDIN STDOUT STDERR)
    if(O_${stream})
      string(TOLOWER ${stream} option)
      cmake_path(ABSOLUTE_PATH O_${stream} BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT EXISTS ${O_${stream}})
        message(FATAL_ERROR "add_output_test(${O_NAME}): no file ${O_${stream}}")
      endif()
      list(APPEND checker_args --${option} ${O_${stream}})
    endif()
  endforeach()
  foreach(setting ${O_ENV})
    list(APPEND checker_args --env ${setting})
  endforeach()
  set(directory ${CMAKE_CURRENT_BINARY_DIR})
  if(O_WORKING_DIRECTORY)
    set(directory ${O_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${O_NAME}
           COMMAND ${Python3_EXECUTABLE} ${ORVEX_CHECK_OUTPUT} ${checker_args} -- ${program} ${O_ARGS}
           WORKING_DIRECTORY ${directory})
  # "output" beside the test's own labels, so that -L output selects every
  # whole-output check.
  set(labels output ${O_LABELS})
  list(REMOVE_DUPLICATES labels)
  set_tests_properties(${O_NAME} PROPERTIES LABELS "${labels}")
  if(O_RESOURCE_LOCK)
    set_tests_properties(${O_NAME} PROPERTIES RESOURCE_LOCK ${O_RESOURCE_LOCK})
  endif()
  if(O_TIMEOUT)
    set_tests_properties(${O_NAME} PROPERTIES TIMEOUT ${O_TIMEOUT})
  endif()
endfunction()
