# Cross-builds the Linux program for IBM Z (s390x), a big-endian machine,
# with Debian's g++-s390x-linux-gnu: cmake --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The tests run on the build machine, against the program under qemu's user
# mode; linked statically (CMakeLists.txt), it needs no s390x libraries there.
set(SUPERB_TESTS OFF CACHE BOOL "Build the tests" FORCE)
find_program(SUPERB_QEMU qemu-s390x)
if(SUPERB_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUPERB_QEMU})
endif()
