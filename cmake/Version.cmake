# project_version: a header-only target whose project_version.h gives the
# release version set by project(... VERSION ...) as PROJECT_VERSION_STRING.
configure_file(${CMAKE_CURRENT_LIST_DIR}/project_version.h.in
               ${CMAKE_BINARY_DIR}/generated/project_version.h @ONLY)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
