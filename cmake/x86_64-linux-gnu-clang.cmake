# Builds for 64-bit x86 Linux with Clang, on a machine of that kind: the release builds its
# static x86_64 program so, against the build machine's own C library.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
