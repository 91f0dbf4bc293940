# Checks that the Debian changelog and NEWS, newest entry first in both, speak of the
# project's version: cmake -DVERSION=... -DSOURCE=... -P this file
string(REPLACE "." "\\." version "${VERSION}")

file(STRINGS ${SOURCE}/debian/changelog changelog LIMIT_COUNT 1)
if(NOT changelog MATCHES "^stairgen \\(${version}\\) ")
  message(SEND_ERROR "debian/changelog's newest entry is not of version ${VERSION}: ${changelog}")
endif()

file(STRINGS ${SOURCE}/NEWS news REGEX "^\\* " LIMIT_COUNT 1)
if(NOT news MATCHES "^\\* stairgen ${version} \\(")
  message(SEND_ERROR "NEWS's newest entry is not of version ${VERSION}: ${news}")
endif()
