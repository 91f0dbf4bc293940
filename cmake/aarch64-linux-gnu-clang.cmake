# Builds for 64-bit Arm Linux with Clang, which compiles for any target, against Debian's
# own arm64 libraries (libc6-dev:arm64, libstdc++-12-dev:arm64, libgcc-12-dev:arm64) and
# binutils-aarch64-linux-gnu: the C library is then the same glibc as the build machine's,
# not the cross compiler's own. The release builds its static aarch64 program so.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.cmake)

# Libraries and packages for the target only, never the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where the cross compiler is installed too (crossbuild-essential-arm64), Clang would take
# its headers, under /usr/aarch64-linux-gnu, of its own older C library and C++ library,
# before Debian's arm64 ones: so the program would depend on what else the machine has.
# Clang is told to take Debian's arm64 headers alone, the C++ library's of the newest GCC
# that has them, the C library's after its own.
file(GLOB stairgen_gcc_versions RELATIVE /usr/include/aarch64-linux-gnu/c++ /usr/include/aarch64-linux-gnu/c++/*)
list(SORT stairgen_gcc_versions COMPARE NATURAL ORDER DESCENDING)
list(GET stairgen_gcc_versions 0 stairgen_gcc)
# The linker has no use for them, hence -Qunused-arguments.
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -isystem /usr/include/c++/${stairgen_gcc} \
-isystem /usr/include/aarch64-linux-gnu/c++/${stairgen_gcc} -isystem /usr/include/c++/${stairgen_gcc}/backward \
-idirafter /usr/include/aarch64-linux-gnu -idirafter /usr/include -Qunused-arguments")

# The build machine's own strip does not know aarch64 programs.
find_program(CMAKE_STRIP aarch64-linux-gnu-strip)
