# What the Linux cross toolchains share: Debian's <processor>-linux-gnu
# compilers and libraries, and the program's tests run on the build machine
# through qemu's user mode. Linked statically (CMakeLists.txt), the program
# needs no library of its architecture there. The including file sets
# CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(SUPERB_TESTS OFF CACHE BOOL "Build the tests" FORCE)
find_program(SUPERB_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
if(SUPERB_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUPERB_QEMU})
endif()
