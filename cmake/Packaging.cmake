# The Debian package of what cmake/Install.cmake installs (./project.sh
# package, or "cpack" in a build folder): its shared-library dependencies
# come from the installed programs through dpkg-shlibdeps, the others from
# the run list (deps/debian-run-packages.txt: the fonts of textrun-view).
set(RUN_PACKAGE_LIST ${PROJECT_SOURCE_DIR}/deps/debian-run-packages.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RUN_PACKAGE_LIST})
file(STRINGS ${RUN_PACKAGE_LIST} run_lines REGEX "^[^#]")
list(TRANSFORM run_lines STRIP)
list(JOIN run_lines ", " run_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_DEB_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The project's developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update applier and command-line tools of the desktop client")
set(CPACK_PACKAGE_DESCRIPTION
    "updater applies update archives to an installed application, with backup and rollback.
The tools make and inspect update archives and patches (make-update, upk, updiff),
strip mail subjects, show text layout, crash on purpose and read minidumps, and
check URLs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${run_depends}")
include(CPack)

# The package test: the package is made once (a fixture), then unpacked and
# its programs run. Sanitized programs are never packaged.
if(BUILD_TESTS AND NOT SANITIZE)
  require_program(DPKG_DEB_PROGRAM dpkg-deb PACKAGE dpkg)
  add_test(NAME package.make
           COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(package.make PROPERTIES FIXTURES_SETUP debian_package LABELS package
                       TIMEOUT 300)
  add_test(NAME package.installed_programs
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/package_test.sh
                   ${CPACK_PACKAGE_DIRECTORY} ${PROJECT_DEB_NAME} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
                   ${USER_TOOLS})
  # Alone, as the window test's timed case must run.
  set_tests_properties(package.installed_programs PROPERTIES FIXTURES_REQUIRED debian_package
                       LABELS "package;e2e" TIMEOUT 120 RUN_SERIAL TRUE
                       ENVIRONMENT "WINDOW_TOOLS=${CMAKE_BINARY_DIR}/tests")
endif()
