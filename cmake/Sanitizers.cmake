# SANITIZE=ON instruments everything with ASan and UBSan (LeakSanitizer comes
# with ASan); any report aborts the test that caused it.
if(SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()

# SANITIZE_THREAD=ON instruments everything with ThreadSanitizer (clang; it
# cannot be combined with ASan). The test command builds it on its own
# (build-tsan/) and runs the tests of the code that starts threads there.
if(SANITIZE_THREAD)
  if(SANITIZE)
    message(FATAL_ERROR "SANITIZE_THREAD=ON and SANITIZE=ON cannot be combined")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SANITIZE_THREAD=ON needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# FUZZ=ON: libraries get coverage instrumentation, fuzz targets link libFuzzer.
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
