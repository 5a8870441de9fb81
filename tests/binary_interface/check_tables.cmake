# Checks the plug-in's binary interface as the host's loader sees it.
#
#   cmake -DFORMAT=pe  -DOBJDUMP=... -DPLUGIN=oggdemux.dll -DLIBRARY=Vantrel.dll -P check_tables.cmake
#   cmake -DFORMAT=elf -DNM=...      -DPLUGIN=liboggdemux.so -P check_tables.cmake
#
# pe:  a PE32 DLL whose export table holds exactly GetFileInfoSupport at
#      ordinal 1 and GetDemuxInfoArray at ordinal 2, by name, undecorated;
#      whose imports are the eight media-description functions by name from
#      Vantrel.dll and otherwise only Windows system DLLs; and a Vantrel.dll
#      that exports those eight undecorated.
# elf: a shared object defining exactly the two exports in its dynamic
#      symbol table and leaving the eight functions to the library.
cmake_minimum_required(VERSION 3.20)

set(exports GetFileInfoSupport GetDemuxInfoArray) # in ordinal order, from 1
set(imports MFICreate MFIAddProgram MFIAddStream MFIClone MFIRelease MallocExtraData
            ReleaseExtraData ZemoMalloc)
# DLLs that every Windows has; anything else would have to be shipped.
set(system_dlls kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll)

set(failures 0)
function(fail message)
  string(REPLACE ";" ", " message "${message}")
  message("FAILED: ${message}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${rc}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(sorted out)
  set(list ${ARGN})
  list(SORT list)
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

# Names of a PE file's exports, as "ordinal:name", and the count of ordinals
# that carry an address. lld starts the table at ordinal 0 and leaves that
# slot empty, which objdump does not list.
function(pe_exports text out_names out_count)
  string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${text}")
  set(base "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ Export RVA" slots "${text}")
  list(LENGTH slots count)
  string(FIND "${text}" "[Ordinal/Name Pointer] Table" at)
  set(names "")
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${at} -1 table)
    string(FIND "${table}" "\n\n" end)
    string(SUBSTRING "${table}" 0 ${end} table)
    string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
    foreach(row IN LISTS rows)
      string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" _ "${row}")
      math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
      list(APPEND names "${ordinal}:${CMAKE_MATCH_2}")
    endforeach()
  endif()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_count} "${count}" PARENT_SCOPE)
endfunction()

if(FORMAT STREQUAL "pe")
  run(plugin ${OBJDUMP} -p ${PLUGIN})

  if(NOT plugin MATCHES "file format pei-i386" OR NOT plugin MATCHES "Magic[ \t]+010b")
    fail("${PLUGIN} is not a 32-bit (PE32, i386) image")
  endif()
  if(NOT plugin MATCHES "Characteristics[^\n]*\n([ \t]+[^\n]*\n)*[ \t]+DLL\n")
    fail("${PLUGIN} is not a DLL")
  endif()

  pe_exports("${plugin}" names count)
  sorted(names ${names})
  sorted(expected "1:GetFileInfoSupport" "2:GetDemuxInfoArray")
  if(NOT names STREQUAL expected OR NOT count EQUAL 2)
    fail("exports are '${names}' (${count} ordinals), expected exactly '${expected}'")
  endif()

  # One block per imported DLL: its name, then a line per imported function.
  string(REGEX MATCHALL "\tDLL Name: [^\n]+\n(\t[^\n]*\n)*" blocks "${plugin}")
  set(vantrel_seen FALSE)
  foreach(block IN LISTS blocks)
    string(REGEX MATCH "DLL Name: ([^\n]+)" _ "${block}")
    set(dll "${CMAKE_MATCH_1}")
    string(TOLOWER "${dll}" dll_lower)
    if(dll STREQUAL "Vantrel.dll")
      set(vantrel_seen TRUE)
      string(REGEX MATCHALL "\t[0-9a-fA-F]+\t +[0-9]+  [^\n]+" rows "${block}")
      set(functions "")
      foreach(row IN LISTS rows)
        string(REGEX MATCH "\t +[0-9]+  ([^\n]+)$" _ "${row}")
        list(APPEND functions "${CMAKE_MATCH_1}")
      endforeach()
      sorted(functions ${functions})
      sorted(wanted ${imports})
      if(NOT functions STREQUAL wanted)
        fail("imports from Vantrel.dll are '${functions}', expected '${wanted}' by name")
      endif()
    elseif(NOT dll_lower IN_LIST system_dlls)
      fail("imports from ${dll}, which is not a Windows system DLL")
    endif()
  endforeach()
  if(NOT vantrel_seen)
    fail("nothing is imported from Vantrel.dll")
  endif()

  run(library ${OBJDUMP} -p ${LIBRARY})
  pe_exports("${library}" names count)
  foreach(function IN LISTS imports)
    if(NOT names MATCHES "(^|;)[0-9]+:${function}(;|$)")
      fail("${LIBRARY} does not export ${function} undecorated (exports: ${names})")
    endif()
  endforeach()

elseif(FORMAT STREQUAL "elf")
  run(defined ${NM} -D --defined-only ${PLUGIN})
  string(REGEX MATCHALL "[^\n]+" rows "${defined}")
  set(names "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "([^ ]+)$" _ "${row}")
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  sorted(names ${names})
  sorted(expected ${exports})
  if(NOT names STREQUAL expected)
    fail("${PLUGIN} defines '${names}' in its dynamic symbols, expected exactly '${expected}'")
  endif()

  run(undefined ${NM} -D --undefined-only ${PLUGIN})
  foreach(function IN LISTS imports)
    if(NOT undefined MATCHES " U ${function}\n")
      fail("${PLUGIN} does not import ${function}")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "FORMAT must be pe or elf")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
message("binary interface of ${PLUGIN}: as expected")
