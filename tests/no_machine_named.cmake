# Checks that no code line of the release's scripts names a machine or an architecture of
# tools/downloads.txt: what one machine needs is its record and its files, so that a
# record added or removed is all a target takes. Comments may name them.
#   cmake -DSOURCE=... -P this file
file(STRINGS ${SOURCE}/tools/downloads.txt named REGEX "^(Machine|Arch): ")
list(TRANSFORM named REPLACE "^[A-Za-z]+: " "")
list(REMOVE_DUPLICATES named)
if(NOT named)
  message(FATAL_ERROR "tools/downloads.txt names no machine")
endif()
list(JOIN named "|" alternatives)
foreach(script tools/release tools/release-rebuild tools/release-checks tools/release-root
               tools/release-steps tools/facts.sh tools/refusals.sh tools/supervision.sh tools/root.sh
               tools/publishing.sh tools/manifest.sh)
  file(READ ${SOURCE}/${script} text)
  # The text as one string: CMake would split a list at ; and keep [ ] together.
  string(REGEX REPLACE "[][;]" "." text "\n${text}")
  # A line whose first character but blanks is not #, and that names one as a word.
  string(REGEX MATCHALL "\n[ \t]*[^ \t#\n][^\n]*" code "${text}")
  foreach(line IN LISTS code)
    if(line MATCHES "(^|[^A-Za-z0-9_])(${alternatives})([^A-Za-z0-9_]|$)")
      string(STRIP "${line}" line)
      message(SEND_ERROR "${script} names ${CMAKE_MATCH_2} in code: ${line}")
    endif()
  endforeach()
endforeach()
