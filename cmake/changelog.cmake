# Reads the newest entry of debian/changelog, which dates the release: the manual takes its
# date from here, and the version check compares NEWS with it.
#
#   stairgen_read_changelog(FILE VERSION_VAR ISO_DATE_VAR MANUAL_DATE_VAR)
#
# sets the entry's version, its date as 2026-12-20 and its date as December 20, 2026.
function(stairgen_read_changelog file version_var iso_var manual_var)
  file(STRINGS ${file} heading LIMIT_COUNT 1)
  if(NOT heading MATCHES "^stairgen \\(([^)]+)\\) ")
    message(FATAL_ERROR "${file}: the newest entry has no version: ${heading}")
  endif()
  set(version ${CMAKE_MATCH_1})

  # The trailer's date is as `date -R` prints it: Sun, 20 Dec 2026 04:30:00 +0000.
  file(STRINGS ${file} trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${file}: the newest entry's date is not as date -R prints it: ${trailer}")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(abbreviation ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_3})
  set(months January February March April May June July August September October November December)
  set(number 0)
  set(month_name "")
  foreach(month IN LISTS months)
    math(EXPR number "${number} + 1")
    string(SUBSTRING ${month} 0 3 short)
    if(short STREQUAL abbreviation)
      set(month_name ${month})
      break()
    endif()
  endforeach()
  if(NOT month_name)
    message(FATAL_ERROR "${file}: the newest entry's month is not one: ${abbreviation}")
  endif()
  math(EXPR day_number "${day}")
  string(LENGTH "${day}" digits)
  if(digits EQUAL 1)
    set(day 0${day})
  endif()
  if(number LESS 10)
    set(number 0${number})
  endif()

  set(${version_var} ${version} PARENT_SCOPE)
  set(${iso_var} ${year}-${number}-${day} PARENT_SCOPE)
  set(${manual_var} "${month_name} ${day_number}, ${year}" PARENT_SCOPE)
endfunction()

# Writes the manual page OUTPUT from src/stairgen.1.in of the source tree SOURCE, with
# VERSION and the date of its debian/changelog's newest entry in its footer: the build's
# manual, and the one that the release's checks compare a download's with.
#
#   stairgen_manual_page(SOURCE VERSION OUTPUT)
function(stairgen_manual_page source version output)
  stairgen_read_changelog(${source}/debian/changelog changelog_version iso_date STAIRGEN_MANUAL_DATE)
  set(PROJECT_VERSION ${version})
  configure_file(${source}/src/stairgen.1.in ${output} @ONLY)
endfunction()
