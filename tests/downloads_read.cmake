# The reader, for CMake, of a table of the release's downloads (tools/data/downloads.txt),
# by the rules that tools/judge/table.py reads it by: a record a download, each field a
# line `Field: value`, lines of # and blank ones passed over. The table's test
# (downloads_table.cmake), the documents' tests (downloads_named.cmake,
# no_machine_named.cmake) and the tests' own faults (CMakeLists.txt) read it so.
#
#   include(downloads_read.cmake)
#   stairgen_read_downloads(FILE)
#
# sets downloads (the names, in which VERSION stands, in the table's order), records
# (their number), record_<n>_<Field> (the n-th record's fields, from 1), named_machines
# (each word that a Machine or an Arch field says, once) and downloads_of_<word> (the
# downloads of each, in order); a line that is
# no field, a field that no part of the release reads, or one before any Download is an
# error, which CMake reports, and is passed over.
function(stairgen_read_downloads file)
  set(known Download Kind Machine Arch Toolchain Emulator Depends Program CPU Root Checks Tests Damage)
  file(STRINGS ${file} lines REGEX "^[A-Z]")
  set(names "")
  set(words "")
  set(n 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z-]+): (.+)$")
      message(SEND_ERROR "tools/data/downloads.txt: not a field: ${line}")
      continue()
    endif()
    set(field ${CMAKE_MATCH_1})
    set(value "${CMAKE_MATCH_2}")
    if(NOT field IN_LIST known)
      message(SEND_ERROR "tools/data/downloads.txt: no part reads the field ${field}")
    endif()
    if(field STREQUAL Download)
      math(EXPR n "${n} + 1")
      list(APPEND names ${value})
    elseif(n EQUAL 0)
      message(SEND_ERROR "tools/data/downloads.txt: ${field} comes before any Download")
      continue()
    endif()
    set(record_${n}_${field} "${value}" PARENT_SCOPE)
    if(field MATCHES "^(Machine|Arch)$")
      list(APPEND words ${value})
      list(APPEND downloads_of_${value} ${record_download})
    endif()
    if(field STREQUAL Download)
      set(record_download ${value})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES words)
  foreach(word IN LISTS words)
    set(downloads_of_${word} "${downloads_of_${word}}" PARENT_SCOPE)
  endforeach()
  set(named_machines "${words}" PARENT_SCOPE)
  set(downloads "${names}" PARENT_SCOPE)
  set(records ${n} PARENT_SCOPE)
endfunction()
