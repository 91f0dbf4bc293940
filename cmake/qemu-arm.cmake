# How this machine runs a 32-bit Arm Linux program: under qemu-user, which finds the
# program's loader and libraries in Debian's cross C library (libc6-armhf-cross). The armhf
# toolchain file includes this; `cmake -P` on it prints the command, a word a line.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -L /usr/arm-linux-gnueabihf)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\n" words)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${words}")
endif()
