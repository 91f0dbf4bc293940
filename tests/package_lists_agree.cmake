# Checks that the install command of README.md (on one line, or continued with
# backslashes) names exactly the packages of the readme line of tools/data/packages.txt, in
# the same order, and that HACKING.md's installs what .ci/run --needs prints, which CI
# installs: cmake -DSOURCE=... -P this file
cmake_minimum_required(VERSION 3.22)
# A list may take several lines of one name, read in order as one (lintian refuses a line
# of more than 512 characters in a source).
file(STRINGS ${SOURCE}/tools/data/packages.txt lines REGEX "^readme: ")
set(readme "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^readme: " "" packages "${line}")
  string(APPEND readme " ${packages}")
endforeach()
string(STRIP "${readme}" readme)

# The one install command of DOCUMENT, its words after the options, as OUT.
function(install_command document out)
  # A command continued over lines with a backslash is one line.
  file(READ ${SOURCE}/${document} text)
  string(REGEX REPLACE "[][;]" "." text "${text}")
  string(REGEX REPLACE " *\\\\\n *" " " text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(commands "")
  foreach(line IN LISTS text)
    if(line MATCHES "apt-get install -y --no-install-recommends ")
      list(APPEND commands "${line}")
    endif()
  endforeach()
  list(LENGTH commands count)
  if(NOT count EQUAL 1)
    message(SEND_ERROR "${document} has ${count} install commands, not one")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE ".*apt-get install -y --no-install-recommends " "" named "${commands}")
  string(STRIP "${named}" named)
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

install_command(README.md named)
if(NOT named STREQUAL readme)
  message(SEND_ERROR "README.md installs\n  ${named}\nand tools/data/packages.txt says\n  ${readme}")
endif()
install_command(HACKING.md named)
if(NOT named STREQUAL "$(bash .ci/run --needs)")
  message(SEND_ERROR "HACKING.md installs\n  ${named}\nnot what .ci/run --needs prints: $(bash .ci/run --needs)")
endif()
