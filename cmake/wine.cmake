# How this machine runs a 64-bit Windows program: under Wine, quietly, without the .NET and
# HTML engines that it would offer to install. The MinGW-w64 toolchain file includes this;
# `cmake -P` on it prints the command, a word a line.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\n" words)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${words}")
endif()
