# Writes OUTPUT, a header defining OGGDEMUX_PRODUCT_VERSION: VERSION with the
# commit the sources were built from as its build metadata ("1.1.0+g<hash>",
# with ".dirty" when the checkout had changes). Run at every build, it
# rewrites the file only when that changes, so an unchanged commit rebuilds
# nothing.
#
#   cmake -DVERSION=... -DSOURCE_DIR=... -DOUTPUT=... -P BuildCommit.cmake
# The commit is git describe's with no tag considered (--exclude=*): the
# hash, then "-dirty" for a checkout with changes, whether or not a tag
# names the commit (a release tag would otherwise stand in for the hash).
# The environment's OGGDEMUX_COMMIT (the same, which scripts/package.sh
# passes on) wins: a copy of the sources that is no git checkout needs it.
# Without either, the commit is "unknown".
if(DEFINED ENV{OGGDEMUX_COMMIT} AND NOT "$ENV{OGGDEMUX_COMMIT}" STREQUAL "")
  set(described "$ENV{OGGDEMUX_COMMIT}")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=40 --exclude=*
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(described "")
  endif()
endif()
# A bare hash, or a tag's "NAME-N-gHASH", then "-dirty" or not.
if(described MATCHES "^(.*-g)?([0-9a-f]+)(-dirty)?$")
  set(commit "g${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_3)
    string(APPEND commit ".dirty")
  endif()
else()
  set(commit "unknown")
endif()
set(text "// Made by cmake/BuildCommit.cmake.\n#define OGGDEMUX_PRODUCT_VERSION \"${VERSION}+${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()
