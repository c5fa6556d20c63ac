# Cross-builds the Linux program for 32-bit little-endian MIPS (mipsel) with
# Debian's g++-mipsel-linux-gnu, tested under qemu-mipsel:
#   cmake --toolchain cmake/mipsel-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(superb_debian_architecture mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
