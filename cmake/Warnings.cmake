# Strict warnings for every target of the project. An unused parameter is
# left unnamed rather than silenced for everybody.
add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2
                    -Wimplicit-fallthrough)
# clang checks the lock annotations (GUARDED_BY, REQUIRES, ...) of the code.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wthread-safety)
endif()
if(WERROR)
  add_compile_options(-Werror)
endif()
