# Cross-builds the Linux program for 64-bit little-endian POWER (ppc64el)
# with Debian's g++-powerpc64le-linux-gnu, tested under qemu-ppc64le:
#   cmake --toolchain cmake/powerpc64le-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(superb_triplet powerpc64le-linux-gnu)
set(superb_debian_architecture ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
