# Renders the manual as one HTML page: cmake -DMANDOC=... -DMANUAL=... -DHTML=... -P this file
execute_process(COMMAND ${MANDOC} -Thtml ${MANUAL} OUTPUT_FILE ${HTML} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${HTML})
  message(FATAL_ERROR "mandoc could not render ${MANUAL}: ${status}")
endif()
