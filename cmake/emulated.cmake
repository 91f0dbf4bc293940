# With no binfmt_misc, a process under an emulator such as qemu-user cannot start another
# program of the target: such a program is started through a script of the build machine's
# own shell, which runs it under the emulator. This file writes that script, for the tests
# of a cross build (tests/CMakeLists.txt) and for the release's tests of its programs for
# other machines, under the emulator that the file EMULATOR sets (cmake/qemu-aarch64.cmake):
#
#   cmake -DEMULATOR=... -DPROGRAM=... -DSCRIPT=... -P cmake/emulated.cmake

# Writes SCRIPT, which runs PROGRAM under the emulator, a list of words; PROGRAM may be a
# generator expression where a project is configured.
function(stairgen_write_emulated script program emulator)
  list(JOIN emulator " " words)
  set(content "#!/bin/sh\nexec ${words} \"${program}\" \"$@\"\n")
  set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                  WORLD_EXECUTE)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(WRITE ${script} "${content}")
    file(CHMOD ${script} PERMISSIONS ${permissions})
  else()
    file(GENERATE OUTPUT ${script} CONTENT "${content}" FILE_PERMISSIONS ${permissions})
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include(${EMULATOR})
  stairgen_write_emulated(${SCRIPT} ${PROGRAM} "${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
