# Renders the manual for a system without man: as one HTML page, or as plain text with
# mandoc's overstrikes for bold and underline taken out, which any pager or editor shows;
# or, with FORMAT man, writes the manual page itself from the source tree SOURCE, for
# VERSION (the release's checks make the tag's so).
#   cmake -DMANDOC=... -DMANUAL=... -DFORMAT=html|text -DOUTPUT=... -P this file
#   cmake -DSOURCE=... -DVERSION=... -DFORMAT=man -DOUTPUT=... -P this file
if(FORMAT STREQUAL "man")
  include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
  stairgen_manual_page(${SOURCE} ${VERSION} ${OUTPUT})
  return()
elseif(FORMAT STREQUAL "html")
  set(type html)
else()
  set(type ascii)
endif()
execute_process(COMMAND ${MANDOC} -T${type} ${MANUAL} OUTPUT_VARIABLE rendered RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${MANUAL}: ${status}")
endif()
if(FORMAT STREQUAL "text")
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" rendered "${rendered}")
endif()
file(WRITE ${OUTPUT} "${rendered}")
