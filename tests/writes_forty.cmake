# Runs tools/libexec/writes-forty on PROGRAM followed by the shell command CHANGE, in a fresh folder
# DIR, and checks its verdict: where VERDICT is empty, that it passed silently; otherwise,
# that it refused with one line that matches the regular expression VERDICT.
#   cmake -DTOOL=... -DPROGRAM=... -DCHANGE=... -DDIR=... -DVERDICT=... -P this file
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TOOL} ${DIR} sh -c "cd \"$0\" && \"$1\" && ${CHANGE}" ${DIR}/@RUN@ ${PROGRAM}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status TIMEOUT 60)
file(REMOVE_RECURSE ${DIR})
if(VERDICT STREQUAL "")
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "after « ${CHANGE} »: status ${status}, not 0: ${said}")
  endif()
elseif(NOT status EQUAL 1 OR NOT said MATCHES "^${VERDICT}\n$")
  message(FATAL_ERROR "after « ${CHANGE} »: status ${status}, not 1 with « ${VERDICT} »: ${said}")
endif()
