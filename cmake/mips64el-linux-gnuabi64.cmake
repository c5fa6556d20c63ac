# Cross-builds the Linux program for 64-bit little-endian MIPS (mips64el)
# with Debian's g++-mips64el-linux-gnuabi64, tested under qemu-mips64el:
#   cmake --toolchain cmake/mips64el-linux-gnuabi64.cmake
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(superb_triplet mips64el-linux-gnuabi64)
set(superb_debian_architecture mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
