# Cross-builds the Windows console program with Debian's MinGW-w64 (the posix
# threading flavour): cmake --toolchain cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The C++ and GCC run-times and winpthread inside the .exe: it needs nothing
# that a clean Windows lacks.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run on the build machine, against the .exe under wine.
set(SUPERB_TESTS OFF CACHE BOOL "Build the tests" FORCE)
find_program(SUPERB_WINE wine)
if(SUPERB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SUPERB_WINE})
endif()
