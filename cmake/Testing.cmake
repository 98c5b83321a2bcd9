# add_gtest(NAME SOURCES... LIBS libs...): one GoogleTest executable whose
# cases are registered with CTest one by one.
function(add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # gtest_discover_tests flattens its PROPERTIES, so each case gets one
  # label: "long" when the program is marked so, else its first label.
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  if("long" IN_LIST T_LABELS)
    set(label long)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${label})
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
