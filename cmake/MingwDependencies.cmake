# For the 32-bit Windows build: libogg, libvorbis and GoogleTest as static
# libraries, built once by scripts/build-mingw-deps.sh into a cache folder
# named for what built them, which that script prints.
#
# Ogg::ogg, Vorbis::vorbis, Vorbis::vorbisenc and Vorbis::vorbisfile come
# from the libraries' own CMake package files there, as does GTest.
set(OGGDEMUX_MINGW_DEPS "" CACHE PATH
    "Prefix of the libraries scripts/build-mingw-deps.sh built (empty: the one it prints)")
if(NOT OGGDEMUX_MINGW_DEPS)
  # The folder's name follows the tools and sources, so the script that
  # names it is asked at each configure; it builds the libraries there first
  # when the folder has none (OGGDEMUX_DEPS_CACHE moves the cache).
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-mingw-deps.sh"
                  OUTPUT_VARIABLE _oggdemux_deps_printed ERROR_VARIABLE _oggdemux_deps_log
                  RESULT_VARIABLE _oggdemux_deps_status)
  string(REGEX MATCH "[^\n]+\n?$" _oggdemux_deps_printed "${_oggdemux_deps_printed}")
  string(STRIP "${_oggdemux_deps_printed}" _oggdemux_deps_printed)
  if(NOT _oggdemux_deps_status EQUAL 0 OR NOT _oggdemux_deps_printed)
    message(FATAL_ERROR "scripts/build-mingw-deps.sh failed (after scripts/install.sh linux-x64 "
                        "win32 it builds the libraries):\n${_oggdemux_deps_log}")
  endif()
  # This configure's folder, not kept in the cache: the next one asks again.
  set(OGGDEMUX_MINGW_DEPS "${_oggdemux_deps_printed}")
endif()
if(NOT EXISTS "${OGGDEMUX_MINGW_DEPS}/oggdemux-deps.stamp")
  message(FATAL_ERROR "No libraries for i686-w64-mingw32 in '${OGGDEMUX_MINGW_DEPS}': "
                      "run scripts/build-mingw-deps.sh and give the folder it prints")
endif()
# Its headers' path, like the build's own, stays out of the debug information:
# as given, and with links resolved, as GCC names system headers.
file(REAL_PATH "${OGGDEMUX_MINGW_DEPS}" _oggdemux_deps_real)
add_compile_options("-ffile-prefix-map=${OGGDEMUX_MINGW_DEPS}=mingw-deps"
                    "-ffile-prefix-map=${_oggdemux_deps_real}=mingw-deps")

list(APPEND CMAKE_FIND_ROOT_PATH "${OGGDEMUX_MINGW_DEPS}")
# Their folders follow OGGDEMUX_MINGW_DEPS: a build configured again with
# another cache folder must not keep the libraries of the last one.
foreach(_oggdemux_package Ogg Vorbis GTest)
  set(${_oggdemux_package}_DIR "${OGGDEMUX_MINGW_DEPS}/lib/cmake/${_oggdemux_package}"
      CACHE PATH "${_oggdemux_package} for the target" FORCE)
endforeach()
find_package(Ogg CONFIG REQUIRED)
find_package(Vorbis CONFIG REQUIRED)
# Imported targets are local to the folder that found them; these serve the
# whole build.
foreach(_oggdemux_target Ogg::ogg Vorbis::vorbis Vorbis::vorbisenc Vorbis::vorbisfile)
  set_target_properties(${_oggdemux_target} PROPERTIES IMPORTED_GLOBAL TRUE)
endforeach()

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
