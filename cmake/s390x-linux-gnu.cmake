# Cross-builds the Linux program for IBM Z (s390x), a big-endian machine,
# with Debian's g++-s390x-linux-gnu, tested under qemu-s390x:
#   cmake --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(superb_debian_architecture s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
