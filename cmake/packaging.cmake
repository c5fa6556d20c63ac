# Installing and packaging. The native build installs the program, its
# manual in English and Polish, README and LICENSE (cmake --install) and
# packs them into a Debian package; the Windows cross build packs the .exe,
# README and LICENSE into a zip. The version comes from project() alone.

set(CPACK_PACKAGE_NAME superb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the superb authors")
set(CPACK_PACKAGE_CONTACT "the superb authors <superb@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells which numbers of an interval are super-B primes")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

# Reproducible packages: the same commit gives the same bytes in any folder
# at any time. cpack stamps every file of an archive with SOURCE_DATE_EPOCH
# when it is set, and reproducible.cmake sets it to the commit's time; the
# modes are fixed on the staged files and, for the .deb, cpack makes every
# owner root. Directories made by the install rules take these modes
# whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_SUPERB_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/reproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/fixed_modes.cmake)

if(WIN32)
  # superb-1.0.0-win64.zip: the .exe with README and LICENSE at the top.
  install(TARGETS superb RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS superb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual pages carry the version from project().
configure_file(man/superb.1.in ${PROJECT_BINARY_DIR}/man/superb.1 @ONLY)
configure_file(man/pl/superb.1.in ${PROJECT_BINARY_DIR}/man/pl/superb.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/superb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/man/pl/superb.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/pl/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: /usr/bin/superb, the manual pages gzipped and the
# license as /usr/share/doc/superb/copyright, as Debian's policy asks.
set(CPACK_GENERATOR DEB)
# A cross build's package is for the machine the program is built for;
# cpack's default asks dpkg, which answers for the build machine (right for
# a native build). Each Linux toolchain file in cmake/ names it.
if(CMAKE_CROSSCOMPILING)
  if(superb_debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${superb_debian_architecture})
  else()
    message(WARNING "The toolchain names no superb_debian_architecture; the .deb will say the build machine's")
  endif()
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The summary is the first line of the field; this is the long text after it.
set(CPACK_PACKAGE_DESCRIPTION "superb asks, in Polish, for the two bounds of an interval of int values and
writes one line for every value of the interval saying whether it is a
super-B prime: a value that passes a trial-division primality test, as do
the sums of its decimal and of its binary digits.

The whole int range, 4,294,967,296 lines, is a fair input: it runs on one
thread, in a few MiB of memory.")
# Linked statically (see CMakeLists.txt): no shared library to depend on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
configure_file(cmake/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(cmake/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
configure_file(cmake/lintian-overrides ${PROJECT_BINARY_DIR}/debian/superb COPYONLY)
configure_file(cmake/debian_layout.cmake.in ${PROJECT_BINARY_DIR}/debian/layout.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/debian/layout.cmake ${CPACK_PRE_BUILD_SCRIPTS})
include(CPack)
