# Strict warnings for every target of the project.
add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2
                    -Wimplicit-fallthrough -Wno-unused-parameter)
if(WERROR)
  add_compile_options(-Werror)
endif()
