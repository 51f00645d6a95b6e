# Read by cpack: the package's file times come from SOURCE_DATE_EPOCH, the
# time of the last commit unless the caller set one, so two runs of one
# commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CMAKE_CURRENT_LIST_DIR}/.." log -1 --format=%ct
    OUTPUT_VARIABLE quarn_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE quarn_git_result ERROR_QUIET)
  if(quarn_git_result EQUAL 0 AND quarn_commit_time)
    set(ENV{SOURCE_DATE_EPOCH} "${quarn_commit_time}")
  endif()
endif()
