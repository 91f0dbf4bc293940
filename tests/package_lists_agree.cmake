# Checks that the install command of README.md (on one line, or continued with
# backslashes) names exactly the packages of the readme line of tools/data/packages.txt, in
# the same order, and that HACKING.md's two install what .ci/run --needs prints, which CI
# installs, and what tools/release --needs --check prints, a verifier's: cmake
# -DSOURCE=... -P this file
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

# The install commands of DOCUMENT of what the work needs (apt-get install -y
# --no-install-recommends), each its words after the options, as OUT.
function(install_commands document out)
  # A command continued over lines with a backslash is one line.
  file(READ ${SOURCE}/${document} text)
  string(REGEX REPLACE "[][;]" "." text "${text}")
  string(REGEX REPLACE " *\\\\\n *" " " text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(named "")
  foreach(line IN LISTS text)
    if(line MATCHES "apt-get install -y --no-install-recommends ")
      string(REGEX REPLACE ".*apt-get install -y --no-install-recommends " "" words "${line}")
      string(STRIP "${words}" words)
      list(APPEND named "${words}")
    endif()
  endforeach()
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

install_commands(README.md named)
if(NOT named STREQUAL readme)
  message(SEND_ERROR "README.md installs\n  ${named}\nand tools/data/packages.txt says\n  ${readme}")
endif()
# A developer's, what CI installs; and a verifier's, what the rebuild needs.
install_commands(HACKING.md named)
set(wanted "$(bash .ci/run --needs)" "$(tools/release --needs --check)")
if(NOT named STREQUAL wanted)
  message(SEND_ERROR "HACKING.md installs\n  ${named}\nnot, in this order,\n  ${wanted}")
endif()
