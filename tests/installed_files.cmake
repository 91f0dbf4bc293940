# Checks that a prefix holds exactly the expected files, no more and no fewer:
# cmake -DPREFIX=... "-DEXPECTED=a;b/c" -P this file
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed: ${found}\nexpected:  ${expected}")
endif()
