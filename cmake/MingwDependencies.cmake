# For the 32-bit Windows build: libogg, libvorbis and GoogleTest as static
# libraries, built once by scripts/build-mingw-deps.sh into a cache.
#
# Defines Ogg::ogg, Vorbis::vorbis, Vorbis::vorbisenc and Vorbis::vorbisfile,
# and points find_package(GTest) at the cache.
if(DEFINED ENV{OGGDEMUX_DEPS_CACHE})
  set(_oggdemux_deps_default "$ENV{OGGDEMUX_DEPS_CACHE}/i686-w64-mingw32")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_oggdemux_deps_default "$ENV{XDG_CACHE_HOME}/oggdemux/i686-w64-mingw32")
else()
  set(_oggdemux_deps_default "$ENV{HOME}/.cache/oggdemux/i686-w64-mingw32")
endif()
set(OGGDEMUX_MINGW_DEPS "${_oggdemux_deps_default}"
    CACHE PATH "Prefix of the static libraries scripts/build-mingw-deps.sh built")

if(NOT EXISTS "${OGGDEMUX_MINGW_DEPS}/oggdemux-deps.stamp")
  message(FATAL_ERROR "No libraries for i686-w64-mingw32 in ${OGGDEMUX_MINGW_DEPS}: "
                      "run scripts/build-mingw-deps.sh (after scripts/install-win32.sh)")
endif()

function(_oggdemux_static_import target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${OGGDEMUX_MINGW_DEPS}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${OGGDEMUX_MINGW_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

_oggdemux_static_import(Ogg::ogg libogg.a)
_oggdemux_static_import(Vorbis::vorbis libvorbis.a Ogg::ogg)
_oggdemux_static_import(Vorbis::vorbisenc libvorbisenc.a Vorbis::vorbis)
_oggdemux_static_import(Vorbis::vorbisfile libvorbisfile.a Vorbis::vorbis)

list(APPEND CMAKE_FIND_ROOT_PATH "${OGGDEMUX_MINGW_DEPS}")
set(GTest_DIR "${OGGDEMUX_MINGW_DEPS}/lib/cmake/GTest" CACHE PATH "GoogleTest for the target")
