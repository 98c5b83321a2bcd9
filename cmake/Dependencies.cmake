# Outside libraries, all from Debian packages (deps/debian-build-packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(BZip2 REQUIRED)
pkg_check_modules(NSPR REQUIRED IMPORTED_TARGET nspr)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_library(DIVSUFSORT_LIBRARY divsufsort REQUIRED)
find_path(DIVSUFSORT_INCLUDE_DIR divsufsort.h REQUIRED)
add_library(divsufsort::divsufsort UNKNOWN IMPORTED)
set_target_properties(divsufsort::divsufsort PROPERTIES
  IMPORTED_LOCATION ${DIVSUFSORT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${DIVSUFSORT_INCLUDE_DIR})
# Only the tests and the benchmarks use these (deps/debian-test-packages.txt).
if(BUILD_TESTS)
  require_package(GTest PACKAGE "libgtest-dev and libgmock-dev")
  include(GoogleTest)
endif()
if(BUILD_BENCH)
  require_package(benchmark PACKAGE libbenchmark-dev)
  find_package(absl QUIET)
endif()
