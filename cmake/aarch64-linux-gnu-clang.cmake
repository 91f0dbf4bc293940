# Builds for 64-bit Arm Linux with Clang, which compiles for any target, against Debian's
# own arm64 libraries (libc6-dev:arm64, libstdc++-12-dev:arm64, libgcc-12-dev:arm64) and
# binutils-aarch64-linux-gnu. The release builds its static aarch64 program so.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(stairgen_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-clang-target.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.cmake)
