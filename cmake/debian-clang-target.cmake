# What a toolchain file that builds with Clang against Debian's own libraries of another
# architecture shares (the C library then the same glibc as the build machine's, not a
# cross compiler's own): the including file sets CMAKE_SYSTEM_PROCESSOR and
# stairgen_triple, the GNU type, which is also Debian's multiarch folder, and installs
# binutils-TRIPLE and libc6-dev, libstdc++-12-dev and libgcc-12-dev of the architecture.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${stairgen_triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${stairgen_triple})

# Libraries and packages for the target only, never the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${stairgen_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Where the cross compiler is installed too (crossbuild-essential-ARCH), Clang would take
# its headers, under /usr/TRIPLE, of its own older C library and C++ library, before
# Debian's own ones: so the program would depend on what else the machine has. Clang is
# told to take Debian's headers of the architecture alone, the C++ library's of the newest
# GCC that has them, the C library's after its own.
file(GLOB stairgen_gcc_versions RELATIVE /usr/include/${stairgen_triple}/c++ /usr/include/${stairgen_triple}/c++/*)
list(SORT stairgen_gcc_versions COMPARE NATURAL ORDER DESCENDING)
list(GET stairgen_gcc_versions 0 stairgen_gcc)
# The linker has no use for them, hence -Qunused-arguments.
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -isystem /usr/include/c++/${stairgen_gcc} \
-isystem /usr/include/${stairgen_triple}/c++/${stairgen_gcc} -isystem /usr/include/c++/${stairgen_gcc}/backward \
-idirafter /usr/include/${stairgen_triple} -idirafter /usr/include -Qunused-arguments")

# Likewise its linker would take the cross compiler's own C library, under /usr/TRIPLE/lib,
# before Debian's (tried: a 32-bit Arm program linked against it where it was installed
# first): the start files and the libraries are looked for in Debian's folder first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/${stairgen_triple} -L/usr/lib/${stairgen_triple}")

# The build machine's own strip does not know the target's programs.
find_program(CMAKE_STRIP ${stairgen_triple}-strip)
