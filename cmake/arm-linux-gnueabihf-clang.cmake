# Builds for 32-bit Arm Linux, Debian's armhf (ARMv7, Thumb-2, VFPv3, hard float, which is
# what Clang gives this target), with Clang against Debian's own armhf libraries
# (libc6-dev:armhf, libstdc++-12-dev:armhf, libgcc-12-dev:armhf) and
# binutils-arm-linux-gnueabihf. The release builds its static 32-bit Arm program so.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(stairgen_triple arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-clang-target.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-arm.cmake)

# Debian 12's armhf C library cannot start a static program that is position-independent:
# it has no rcrt1.o, and its libc.a does not relocate such a program.
set(STAIRGEN_STATIC_PIE OFF)
