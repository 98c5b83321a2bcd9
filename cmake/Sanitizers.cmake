# SANITIZE=ON instruments everything with ASan and UBSan (LeakSanitizer comes
# with ASan); any report aborts the test that caused it.
if(SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()

# FUZZ=ON: libraries get coverage instrumentation, fuzz targets link libFuzzer.
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# THREAD_SANITIZE=ON instruments everything with ThreadSanitizer (clang; not
# together with SANITIZE): a data race aborts the test that caused it. The
# configuration runs the tests of the programs with threads: ctest -L
# "updater|updiff|runtime" (README.md).
option(THREAD_SANITIZE "Build with ThreadSanitizer" OFF)
if(THREAD_SANITIZE)
  if(SANITIZE)
    message(FATAL_ERROR "THREAD_SANITIZE and SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
