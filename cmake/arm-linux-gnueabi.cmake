# Cross-builds the Linux program for 32-bit Arm with software floating point
# (armel, armv5te) with Debian's g++-arm-linux-gnueabi, tested under qemu-arm:
#   cmake --toolchain cmake/arm-linux-gnueabi.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(superb_triplet arm-linux-gnueabi)
set(superb_debian_architecture armel)
# An ARM926EJ-S, armv5te as Debian's armel: qemu's default CPU would also
# run the instructions of later Arms.
set(superb_emulator_cpu arm926)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
