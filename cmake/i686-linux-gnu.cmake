# Cross-builds the Linux program for 32-bit x86 (i386) with Debian's
# g++-i686-linux-gnu; an x86-64 build machine runs it as it is, with no
# emulator:
#   cmake --toolchain cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(superb_emulator "")
set(superb_debian_architecture i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
