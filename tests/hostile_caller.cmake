# Runs COMMAND as a hostile caller would, and fails unless it passes and leaves its TMPDIR
# empty: another locale, failing programs earlier on PATH in place of the system's git,
# sha256sum, readelf and gzip, an exported shell function for gzip, and lintian settings of
# the caller's (a profile that does not exist, and a tag suppressed in each of lintian's
# files in HOME). What the caller's environment holds must reach nothing that judges.
#
#   cmake -DSCRATCH=DIR -DCOMMAND=COMMAND;ARG... -P tests/hostile_caller.cmake
foreach(variable SCRATCH COMMAND)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "usage: cmake -DSCRATCH=DIR -DCOMMAND=COMMAND;ARG... -P tests/hostile_caller.cmake")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
set(home ${SCRATCH}/home)
set(programs ${SCRATCH}/programs)
set(tmp ${SCRATCH}/tmp)
file(MAKE_DIRECTORY ${home}/.config/lintian ${programs} ${tmp})
foreach(program git sha256sum readelf gzip)
  file(WRITE ${programs}/${program} "#!/bin/sh\necho \"the caller's ${program}\" >&2\nexit 1\n")
  file(CHMOD ${programs}/${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
foreach(settings .lintianrc .config/lintian/lintianrc)
  file(WRITE ${home}/${settings} "suppress-tags = bad-distribution-in-changes-file\n")
endforeach()

set(ENV{HOME} ${home})
set(ENV{TMPDIR} ${tmp})
set(ENV{PATH} "${programs}:$ENV{PATH}")
set(ENV{LC_ALL} de_DE.UTF-8)
set(ENV{LANG} ja_JP.UTF-8)
set(ENV{LINTIAN_PROFILE} nonexistent)
set(ENV{BASH_FUNC_gzip%%} "() { echo \"the caller's gzip\" >&2; return 1; }")
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${COMMAND} ended with status ${status}")
endif()
file(GLOB left LIST_DIRECTORIES true ${tmp}/* ${tmp}/.*)
if(left)
  message(FATAL_ERROR "${COMMAND} left in TMPDIR: ${left}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
