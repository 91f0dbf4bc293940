# Checks that the newest entries of the Debian changelog and of NEWS speak of the project's
# version and of the same day: cmake -DVERSION=... -DSOURCE=... -P this file
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake)
stairgen_read_changelog(${SOURCE}/debian/changelog changelog_version release_date manual_date)
if(NOT changelog_version STREQUAL VERSION)
  message(SEND_ERROR "debian/changelog's newest entry is of version ${changelog_version}, not ${VERSION}")
endif()

file(STRINGS ${SOURCE}/NEWS news REGEX "^\\* " LIMIT_COUNT 1)
string(REPLACE "." "\\." version "${VERSION}")
if(NOT news MATCHES "^\\* stairgen ${version} \\(")
  message(SEND_ERROR "NEWS's newest entry is not of version ${VERSION}: ${news}")
elseif(NOT news MATCHES "\\(${release_date}\\)$")
  message(SEND_ERROR "NEWS's newest entry is not dated ${release_date} as debian/changelog's is: ${news}")
endif()
