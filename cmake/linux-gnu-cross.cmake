# What the Linux cross toolchains share: Debian's <processor>-linux-gnu
# compilers and libraries, and the program's tests run on the build machine
# through qemu's user mode. Linked statically (CMakeLists.txt), the program
# needs no library of its architecture there. The including file sets
# CMAKE_SYSTEM_PROCESSOR and superb_debian_architecture (its packages'),
# and superb_triplet where Debian's compilers are not
# <processor>-linux-gnu, or superb_emulator where qemu's is not
# qemu-<processor> (empty: the build machine runs the program itself),
# and superb_emulator_cpu where qemu's default CPU is newer than the
# architecture's baseline.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED superb_triplet)
  set(superb_triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
endif()
if(NOT DEFINED superb_emulator)
  set(superb_emulator qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CMAKE_C_COMPILER ${superb_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${superb_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${superb_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(SUPERB_TESTS OFF CACHE BOOL "Build the tests" FORCE)
if(superb_emulator)
  find_program(SUPERB_QEMU ${superb_emulator})
  if(SUPERB_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SUPERB_QEMU})
    if(superb_emulator_cpu)
      list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${superb_emulator_cpu})
    endif()
  endif()
endif()
