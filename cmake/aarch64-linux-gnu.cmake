# Cross-builds the Linux program for 64-bit Arm (arm64) with Debian's
# g++-aarch64-linux-gnu: cmake --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The tests run on the build machine, against the program under qemu's user
# mode; linked statically (CMakeLists.txt), it needs no aarch64 libraries there.
set(SUPERB_TESTS OFF CACHE BOOL "Build the tests" FORCE)
find_program(SUPERB_QEMU qemu-aarch64)
if(SUPERB_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUPERB_QEMU})
endif()
