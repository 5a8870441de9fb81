# Checks that Linux binaries carry the hardening cmake/Hardening.cmake asks
# for, as the dynamic loader and readelf see it:
#   cmake -DREADELF=... -DFILES="a.so;b" -DCANARY="a.so;b" -DFORTIFY="b" -P check_hardening.cmake
# FILES:   full RELRO: a GNU_RELRO segment and BIND_NOW (relocations done at
#          load time, then made read-only);
# CANARY:  imports __stack_chk_fail (-fstack-protector-strong reached code
#          with arrays on the stack);
# FORTIFY: imports one of glibc's checked functions, __*_chk
#          (-D_FORTIFY_SOURCE=2 with optimisation). Only files whose code
#          copies into objects of known size can show it.
cmake_minimum_required(VERSION 3.21)

set(failures 0)
function(fail message)
  message("FAILED: ${message}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

# Returns through VAR readelf's output for the given options on FILE.
function(readelf var file)
  execute_process(COMMAND ${READELF} -W ${ARGN} ${file} OUTPUT_VARIABLE text
                  ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf ${ARGN} ${file} failed: ${err}")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  readelf(segments ${file} --program-headers)
  if(NOT segments MATCHES "GNU_RELRO")
    fail("${name} has no GNU_RELRO segment")
  endif()
  readelf(dynamic ${file} --dynamic)
  if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
    fail("${name} is not bound at load time (no BIND_NOW): partial RELRO only")
  endif()
endforeach()

# Fails for each of FILES whose dynamic symbols import no symbol matching
# PATTERN, with WHY after the file's name.
function(require_import files pattern why)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    readelf(symbols ${file} --dyn-syms)
    if(NOT symbols MATCHES " UND ${pattern}")
      fail("${name} ${why}") # counts in this function's scope
    endif()
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

require_import("${CANARY}" "__stack_chk_fail"
               "imports no __stack_chk_fail: built without a stack protector")
require_import("${FORTIFY}" "__[a-z_]+_chk"
               "imports none of glibc's checked functions: built without _FORTIFY_SOURCE")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} hardening check(s) failed")
endif()
list(LENGTH FILES count)
message("hardening: ${count} files checked")
