# Checks the prose that lists the release's downloads against their table,
# tools/data/downloads.txt, both ways, whatever its length: README.md names each download as it
# stands there, VERSION and all, and NEWS's newest entry as the release of VERSION calls
# it; none of them, HACKING.md and tools/release neither, names a download (or a .deb's
# .buildinfo) that the table lacks, so that a target removed leaves no prose behind; none
# counts the downloads, which would change with every record; and in README.md, NEWS's
# newest entry and tools/release, a line that names a machine or a Debian architecture
# (Debian's table of them, /usr/share/dpkg/cputable, says which words are) names a
# download of it too: a machine is spoken of only beside its download.
#   cmake -DSOURCE=... -DVERSION=... -P this file
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/downloads_read.cmake)
stairgen_read_downloads(${SOURCE}/tools/data/downloads.txt)
set(machines ${named_machines})
if(NOT downloads)
  message(FATAL_ERROR "tools/data/downloads.txt names no download")
endif()
set(cputable /usr/share/dpkg/cputable)
if(NOT EXISTS ${cputable})
  message(FATAL_ERROR "${cputable} is not there: this check needs Debian's dpkg")
endif()
file(STRINGS ${cputable} cpus REGEX "^[a-z]")
foreach(cpu IN LISTS cpus)
  string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)" _ "${cpu}")
  list(APPEND machines ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
list(REMOVE_DUPLICATES machines)
list(JOIN machines "|" machine_words)

set(numbers "[0-9]+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|twenty")
foreach(document README.md HACKING.md tools/release NEWS)
  file(READ ${SOURCE}/${document} text)
  set(version VERSION)
  if(document STREQUAL NEWS)
    # The newest entry alone: older ones tell of their own releases' downloads.
    string(REGEX MATCH "\n\\* stairgen [^\n]*\n(\n|[^*][^\n]*\n)*" text "${text}")
    set(version ${VERSION})
  endif()
  # What users read lists every download; the developers' documents say it of the table.
  foreach(name IN LISTS downloads)
    string(REPLACE VERSION ${version} name "${name}")
    string(FIND "${text}" "${name}" found)
    if(found EQUAL -1 AND document MATCHES "^(README.md|NEWS)$")
      message(SEND_ERROR "${document} does not name ${name}")
    endif()
  endforeach()
  # Every name of a download's form, and of a .buildinfo's, one of the table's.
  string(REPLACE "." "\\." escaped "${version}")
  string(REGEX MATCHALL "stairgen(_${escaped}_[a-z0-9]+\\.(deb|buildinfo)|-${escaped}(-[A-Za-z0-9_]+)*\\.(tar\\.gz|zip))"
         named "${text}")
  list(REMOVE_DUPLICATES named)
  # But for a name's form, ARCH standing for any machine's word.
  list(FILTER named EXCLUDE REGEX "[-_]ARCH\\.")
  foreach(name IN LISTS named)
    string(REPLACE "${version}" VERSION record "${name}")
    string(REGEX REPLACE "\\.buildinfo$" ".deb" record "${record}")
    if(NOT record IN_LIST downloads)
      message(SEND_ERROR "${document} names ${name}, of which tools/data/downloads.txt has no record")
    endif()
  endforeach()
  if(text MATCHES "([^A-Za-z0-9_](${numbers}) (downloads|files in all|packages of ours|static programs|Debian packages))")
    message(SEND_ERROR "${document} counts the downloads: \"${CMAKE_MATCH_1}\"; say it of the table's, whatever their number")
  endif()
  if(document STREQUAL HACKING.md)
    continue()
  endif()
  # The text as lines: CMake would split a list at ; and keep [ ] together.
  string(REGEX REPLACE "[][;]" "." text "${text}")
  string(REPLACE "\n" ";" text_lines "${text}")
  foreach(line IN LISTS text_lines)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_.-])(${machine_words})([^A-Za-z0-9_-]|$)" words "${line}")
    foreach(word IN LISTS words)
      # The one character each side that the match took.
      string(REGEX REPLACE "^[^A-Za-z0-9]|[^A-Za-z0-9]$" "" word "${word}")
      set(beside FALSE)
      foreach(name IN LISTS downloads_of_${word})
        string(REPLACE VERSION ${version} name "${name}")
        string(FIND "${line}" "${name}" found)
        if(NOT found EQUAL -1)
          set(beside TRUE)
        endif()
      endforeach()
      if(NOT beside)
        string(STRIP "${line}" line)
        message(SEND_ERROR "${document} names the machine ${word} on a line that names no download of it: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
