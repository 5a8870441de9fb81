# libogg and libvorbis, as imported targets Ogg::ogg, Vorbis::vorbis,
# Vorbis::vorbisenc and Vorbis::vorbisfile: for the 32-bit Windows build the
# static libraries scripts/build-mingw-deps.sh made, otherwise the system's
# packages, through pkg-config.
if(MINGW AND CMAKE_CROSSCOMPILING)
  include(MingwDependencies)
else()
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
