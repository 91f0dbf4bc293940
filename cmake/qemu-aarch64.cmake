# How this machine runs a 64-bit Arm Linux program: under qemu-user, which finds the
# program's loader and libraries in Debian's cross C library (libc6-arm64-cross). The aarch64
# toolchain files include this; `cmake -P` on it prints the command, a word a line.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\n" words)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${words}")
endif()
