# Cross-builds the Linux program for 32-bit Arm with hardware floating point
# (armhf) with Debian's g++-arm-linux-gnueabihf, tested under qemu-arm:
#   cmake --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(superb_triplet arm-linux-gnueabihf)
set(superb_debian_architecture armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
