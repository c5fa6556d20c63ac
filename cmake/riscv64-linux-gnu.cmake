# Cross-builds the Linux program for 64-bit RISC-V (riscv64) with Debian's
# g++-riscv64-linux-gnu, tested under qemu-riscv64:
#   cmake --toolchain cmake/riscv64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(superb_debian_architecture riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
