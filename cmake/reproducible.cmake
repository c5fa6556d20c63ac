# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): every file in
# the package is stamped with the time of the commit it is built from, so
# that two builds of one commit give the same bytes. A SOURCE_DATE_EPOCH
# given from outside (a distribution's build) wins; outside a git checkout
# the files keep their own times.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_SUPERB_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
