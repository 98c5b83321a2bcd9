# What "cmake --install" installs, and the Debian package is made of: the
# user tools in bin/, updater with its window's interface file in a private
# program folder (it looks for "MainMenu" beside itself), a man page per
# program, and the READMEs. Test programs and tests are not installed.
include(GNUInstallDirs)

# The name of the installation's folders and of the Debian package.
string(REPLACE "_" "-" PROJECT_DEB_NAME ${PROJECT_NAME})
set(PRIVATE_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_DEB_NAME})
set(PROJECT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_DEB_NAME})

# Every folder of tools/ that builds a program of its own name is a tool,
# and has its man page beside it (tools/<tool>/<tool>.1); the others (the
# shared command-line library, the tools' common tests) are not installed.
file(GLOB tool_lists RELATIVE ${PROJECT_SOURCE_DIR}/tools CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tools/*/CMakeLists.txt)
set(USER_TOOLS "")
foreach(list IN LISTS tool_lists)
  cmake_path(GET list PARENT_PATH tool)
  if(TARGET ${tool})
    get_target_property(tool_type ${tool} TYPE)
    if(tool_type STREQUAL "EXECUTABLE")
      list(APPEND USER_TOOLS ${tool})
    endif()
  endif()
endforeach()

install(TARGETS ${USER_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS updater RUNTIME DESTINATION ${PRIVATE_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/updater/ui_gtk/MainMenu DESTINATION ${PRIVATE_PROGRAM_DIR})

# The man pages get the package's name and version.
foreach(program updater ${USER_TOOLS})
  if(program STREQUAL "updater")
    set(page ${PROJECT_SOURCE_DIR}/updater/updater.1)
  else()
    set(page ${PROJECT_SOURCE_DIR}/tools/${program}/${program}.1)
  endif()
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${program} has no man page: write ${page} (roff, man(7))")
  endif()
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/man1/${program}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/man1/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The READMEs, in the folders of their programs; the licence under the name
# that Debian gives it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${PROJECT_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${PROJECT_DOC_DIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/updater/README.md DESTINATION ${PROJECT_DOC_DIR}/updater)
foreach(tool IN LISTS USER_TOOLS)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/${tool}/README.md)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/${tool}/README.md DESTINATION ${PROJECT_DOC_DIR}/${tool})
  endif()
endforeach()

# Every man page renders without a warning.
if(BUILD_TESTS)
  require_program(GROFF_PROGRAM groff PACKAGE groff-base)
  set(man_pages "")
  foreach(program updater ${USER_TOOLS})
    list(APPEND man_pages ${CMAKE_BINARY_DIR}/man/man1/${program}.1)
  endforeach()
  add_output_test(NAME man_pages.render COMMAND ${GROFF_PROGRAM}
                  ARGS -man -ww -z -Tutf8 ${man_pages} ENV LC_ALL=C.UTF-8 LABELS package)
endif()
