# libogg and libvorbis, as imported targets Ogg::ogg, Vorbis::vorbis,
# Vorbis::vorbisenc and Vorbis::vorbisfile.
#
# A cross build may define the targets itself before this file runs (for
# example from static libraries it built); otherwise pkg-config finds the
# system's packages.
if(MINGW AND CMAKE_CROSSCOMPILING AND NOT TARGET Ogg::ogg)
  include(MingwDependencies)
endif()

if(NOT TARGET Ogg::ogg)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(OGG REQUIRED IMPORTED_TARGET GLOBAL ogg)
  pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET GLOBAL vorbis)
  pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET GLOBAL vorbisenc)
  pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET GLOBAL vorbisfile)
  add_library(Ogg::ogg ALIAS PkgConfig::OGG)
  add_library(Vorbis::vorbis ALIAS PkgConfig::VORBIS)
  add_library(Vorbis::vorbisenc ALIAS PkgConfig::VORBISENC)
  add_library(Vorbis::vorbisfile ALIAS PkgConfig::VORBISFILE)
endif()
