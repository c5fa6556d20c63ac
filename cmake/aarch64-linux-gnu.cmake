# Cross-builds the Linux program for 64-bit Arm (arm64) with Debian's
# g++-aarch64-linux-gnu, tested under qemu-aarch64:
#   cmake --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(superb_debian_architecture arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
