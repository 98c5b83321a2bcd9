# Copies files of an older revision into the build tree, so that a
# benchmark can build the old code beside the current one and time both in
# one run.
#
#   baseline_sources(OUT_VAR REVISION NEEDED NAME_REGEX ERROR_TEXT PATH...)
#
# Lists the files under each PATH at REVISION (stops the configure with
# ERROR_TEXT when the revision has no file NEEDED), writes each whose bare
# name matches NAME_REGEX into
# ${CMAKE_CURRENT_BINARY_DIR}/baseline/ under its bare name (touched only
# when it changed, so a reconfigure rebuilds nothing), and sets OUT_VAR to
# the repository paths of the files written.
function(baseline_sources out_var revision needed name_regex error_text)
  set(baseline_dir ${CMAKE_CURRENT_BINARY_DIR}/baseline)
  file(MAKE_DIRECTORY ${baseline_dir})
  execute_process(
    COMMAND git -C ${PROJECT_SOURCE_DIR} ls-tree -r --name-only ${revision} ${ARGN}
    OUTPUT_VARIABLE files
    RESULT_VARIABLE status)
  string(STRIP "${files}" files)
  string(REPLACE "\n" ";" files "${files}")
  if(NOT status EQUAL 0 OR NOT "${needed}" IN_LIST files)
    message(FATAL_ERROR "${error_text}")
  endif()
  set(copied "")
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    if(NOT name MATCHES "${name_regex}")
      continue()
    endif()
    list(APPEND copied ${file})
    execute_process(
      COMMAND git -C ${PROJECT_SOURCE_DIR} show ${revision}:${file}
      OUTPUT_FILE ${baseline_dir}/${name}.new)
    file(COPY_FILE ${baseline_dir}/${name}.new ${baseline_dir}/${name} ONLY_IF_DIFFERENT)
  endforeach()
  set(${out_var} ${copied} PARENT_SCOPE)
endfunction()
