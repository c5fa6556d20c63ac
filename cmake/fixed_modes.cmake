# Run by cpack on the staged files before it packs them (the last of
# CPACK_PRE_BUILD_SCRIPTS): directories and programs rwxr-xr-x, every other
# file rw-r--r--, whatever the umask of the build or of the checkout.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not fix the modes of ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
