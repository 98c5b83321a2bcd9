# orvex_add_module(<target> SOURCES <files...> [LIBS <libs...>])
#
# A runtime module: its objects go into the static library
# <target>_archive, and <target> is the name that users link. Linking
# <target> links the archive whole (every object, used or not), so that a
# module's registration record (NS_ORVEX_MODULE in nsModule.h), which no
# code refers to, reaches every program that links the module. LIBS are
# the archive's own public dependencies. Private include folders and
# definitions go on <target>_archive.
#
# The module's interface headers are in include/ beside its CMakeLists.txt
# (when it has one): <target>_headers exports that folder alone, for a
# library that reaches the module's services by contract and leaves the
# choice of linking the module to the program; <target> exports it too.
function(orvex_add_module target)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "orvex_add_module(${target}): no SOURCES")
  endif()
  add_library(${target}_headers INTERFACE)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target}_headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  add_library(${target}_archive STATIC ${M_SOURCES})
  target_link_libraries(${target}_archive PUBLIC ${target}_headers ${M_LIBS})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
endfunction()
