# For the 32-bit Windows build: libogg, libvorbis and GoogleTest as static
# libraries, built once by scripts/build-mingw-deps.sh into a cache.
#
# Defines Ogg::ogg, Vorbis::vorbis, Vorbis::vorbisenc and Vorbis::vorbisfile,
# and points find_package(GTest) at the cache.
# The same default as scripts/build-mingw-deps.sh, which treats a variable set
# empty as unset.
if(NOT "$ENV{OGGDEMUX_DEPS_CACHE}" STREQUAL "")
  set(_oggdemux_deps_default "$ENV{OGGDEMUX_DEPS_CACHE}/i686-w64-mingw32")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_oggdemux_deps_default "$ENV{XDG_CACHE_HOME}/oggdemux/i686-w64-mingw32")
else()
  set(_oggdemux_deps_default "$ENV{HOME}/.cache/oggdemux/i686-w64-mingw32")
endif()
set(OGGDEMUX_MINGW_DEPS "${_oggdemux_deps_default}"
    CACHE PATH "Prefix of the static libraries scripts/build-mingw-deps.sh built")
# Its headers' path, like the build's own, stays out of the debug information:
# as given, and with links resolved, as GCC names system headers.
file(REAL_PATH "${OGGDEMUX_MINGW_DEPS}" _oggdemux_deps_real)
add_compile_options("-ffile-prefix-map=${OGGDEMUX_MINGW_DEPS}=mingw-deps"
                    "-ffile-prefix-map=${_oggdemux_deps_real}=mingw-deps")

if(NOT EXISTS "${OGGDEMUX_MINGW_DEPS}/oggdemux-deps.stamp")
  message(FATAL_ERROR "No libraries for i686-w64-mingw32 in ${OGGDEMUX_MINGW_DEPS}: "
                      "run scripts/build-mingw-deps.sh (after scripts/install.sh linux-x64 win32)")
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

# Header-only libraries from Debian's packages, for the tools: CLI11,
# nlohmann-json and fmt (used header-only). Their own package files name
# /usr/include, which must not reach the cross compiler, since it holds the
# build machine's C library headers. So each one installed gets a folder
# that holds only its headers, and a package file there that
# find_package(<name> CONFIG) uses.
function(_oggdemux_header_only package header_dir version_file definitions)
  if(NOT IS_DIRECTORY "/usr/include/${header_dir}" OR NOT EXISTS "${version_file}")
    return()
  endif()
  file(STRINGS "${version_file}" version REGEX "set\\(PACKAGE_VERSION \"[0-9.]+\"\\)")
  string(REGEX MATCH "[0-9][0-9.]*[0-9]" version "${version}")
  set(dir "${CMAKE_BINARY_DIR}/mingw-header-only/${package}")
  file(MAKE_DIRECTORY "${dir}/include")
  file(CREATE_LINK "/usr/include/${header_dir}" "${dir}/include/${header_dir}" SYMBOLIC)
  set(config "")
  foreach(target IN LISTS ARGN)
    string(APPEND config
           "if(NOT TARGET ${target})\n"
           "  add_library(${target} INTERFACE IMPORTED)\n"
           "  set_target_properties(${target} PROPERTIES\n"
           "    INTERFACE_INCLUDE_DIRECTORIES \"${dir}/include\"\n"
           "    INTERFACE_COMPILE_DEFINITIONS \"${definitions}\")\n"
           "endif()\n")
  endforeach()
  file(WRITE "${dir}/${package}Config.cmake" "${config}")
  file(WRITE "${dir}/${package}ConfigVersion.cmake"
       "set(PACKAGE_VERSION \"${version}\")\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)\n"
       "    set(PACKAGE_VERSION_EXACT TRUE)\n"
       "  endif()\n"
       "endif()\n")
  set(${package}_DIR "${dir}" CACHE PATH "${package}, header-only, for the target" FORCE)
endfunction()

_oggdemux_header_only(CLI11 CLI /usr/share/cmake/CLI11/CLI11ConfigVersion.cmake "" CLI11::CLI11)
_oggdemux_header_only(nlohmann_json nlohmann
                      /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake ""
                      nlohmann_json::nlohmann_json)
file(GLOB _oggdemux_fmt_version /usr/lib/*/cmake/fmt/fmt-config-version.cmake)
if(_oggdemux_fmt_version)
  list(GET _oggdemux_fmt_version 0 _oggdemux_fmt_version)
endif()
_oggdemux_header_only(fmt fmt "${_oggdemux_fmt_version}" FMT_HEADER_ONLY=1
                      fmt::fmt-header-only fmt::fmt)
