#!/usr/bin/env bash
# Builds the libraries the 32-bit Windows build links statically, once, into
# a cache that later builds reuse:
#   libogg and libvorbis (with vorbisenc and vorbisfile), from Debian's own
#   source packages of the installed libogg0 and libvorbis0a versions (apt-get
#   source, with Debian's patches applied), so that the copyright files
#   shipped beside them are of the same versions;
#   GoogleTest and GoogleMock, from the sources Debian's googletest package
#   ships in /usr/src/googletest.
# All are built with cmake/toolchains/i686-w64-mingw32.cmake.
#
# Usage: scripts/build-mingw-deps.sh [prefix]
#   prefix defaults to $OGGDEMUX_DEPS_CACHE/i686-w64-mingw32-KEY, where
#   OGGDEMUX_DEPS_CACHE defaults to ~/.cache/oggdemux and KEY is a hash of
#   the source packages (with their .dsc checksums), the Debian version of
#   every tool that writes bytes into the libraries or the release (compilers,
#   binutils, mingw-w64, cmake, ninja, dpkg-dev, zip), this script and the
#   toolchain file. A change of any gives a new folder, and leaves the old one
#   to the builds that use it.
# Prints the prefix on its last line. The prefix holds:
#   oggdemux-deps.sources  the source packages, one ".dsc SHA256:..." a line
#   oggdemux-deps.tools    the Debian packages and versions in the key
#   oggdemux-deps.stamp    the key
#   lib/cmake/{Ogg,Vorbis,GTest}  the libraries' own CMake package files
#   lib/pkgconfig/*.pc     relative to their own folder (${pcfiledir})
# Needs what scripts/install.sh win32 installs (deb-src entries included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/toolchains/i686-w64-mingw32.cmake
cache=${OGGDEMUX_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oggdemux}
jobs=$(nproc)

log() { echo "build-mingw-deps: $*" >&2; }

# The tools whose versions decide the bytes of the libraries and the release.
tool_packages=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix gcc-mingw-w64-base
  binutils-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-common googletest cmake ninja-build
  dpkg-dev zip)
tools=$(dpkg-query -W -f='${Package} ${Version}\n' "${tool_packages[@]}" 2>/dev/null | sort -u) || {
  log "missing packages among ${tool_packages[*]}; run scripts/install.sh linux-x64 win32 package"
  exit 1
}

# The source packages of the installed runtime libraries, as
# "name_version.dsc SHA256:..." lines; the checksums are those of the
# archive's signed index, which apt-get source checks the download against.
installed_version() { dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n 1; }
ogg_version=$(installed_version libogg0)
vorbis_version=$(installed_version libvorbis0a)
if [[ -z $ogg_version || -z $vorbis_version ]]; then
  log "libogg0 and libvorbis0a are not installed; run scripts/install.sh package"
  exit 1
fi
sources=(libogg="$ogg_version" libvorbis="$vorbis_version")
dsc=$(apt-get source --print-uris "${sources[@]}" 2>/dev/null |
  sed -n "s/^'[^']*' \([^ ]*\.dsc\) [0-9]* \(SHA256:[0-9a-f]*\)$/\1 \2/p" | sort)
if [[ $(wc -l <<<"$dsc") -ne 2 ]]; then
  log "cannot find the source packages libogg $ogg_version and libvorbis $vorbis_version;" \
    "run scripts/install.sh win32"
  exit 1
fi

key=$({
  echo "$dsc"
  echo "$tools"
  i686-w64-mingw32-gcc-posix -dumpfullversion
  sha256sum "$0" "$toolchain" | cut -d' ' -f1
} | sha256sum | cut -c1-16)
prefix=${1:-$cache/i686-w64-mingw32-$key}

stamp=$prefix/oggdemux-deps.stamp
if [[ -f $stamp && $(cat "$stamp") == "$key" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ -f $stamp && $(cat "$stamp") == "$key" ]]; then # built while we waited
  echo "$prefix"
  exit 0
fi

log "building libogg, libvorbis and GoogleTest for i686-w64-mingw32 into $prefix"
work=$(mktemp -d "$prefix.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix

(cd "$work" && apt-get source -qq "${sources[@]}" >/dev/null 2>"$work/apt-source.log") || {
  cat "$work/apt-source.log" >&2
  exit 1
}
ogg_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libogg-*')
vorbis_src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libvorbis-*')

# The host's .pc files must not leak into the cross builds.
export PKG_CONFIG_LIBDIR=$staging/lib/pkgconfig
unset PKG_CONFIG_PATH

build() { # name source-dir cmake-args...
  local name=$1 src=$2
  shift 2
  log "  $name"
  # shellcheck disable=SC2015 # the log is shown when any of the three steps fails
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$staging" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" --parallel "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    exit 1
  }
}

build libogg "$ogg_src" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
# libvorbis with the flags its own configure gives GCC on Linux, and so
# Debian's x86-64 package: -ffast-math changes the order of the MDCT's
# floating-point operations, and the samples with it. On 32-bit x86,
# -ffast-math would also compute sin and cos with the x87 unit's own
# instructions (for the MDCT's tables); -mno-fancy-math-387 keeps them calls,
# and a decode then gives the x86-64 package's samples, byte for byte.
# (CFLAGS adds to the toolchain file's flags; CMAKE_C_FLAGS would replace them.)
CFLAGS="-ffast-math -mno-fancy-math-387 -fsigned-char -D_REENTRANT" \
  build libvorbis "$vorbis_src" -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS_RELEASE="-O2" \
  -DOGG_INCLUDE_DIR="$staging/include" -DOGG_LIBRARY="$staging/lib/libogg.a"
build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

for lib in ogg vorbis vorbisenc vorbisfile gtest gtest_main gmock gmock_main; do
  [[ -f $staging/lib/lib$lib.a ]] || {
    log "lib$lib.a was not built"
    exit 1
  }
done
# Installed into the staging folder, the .pc files name it: they are made
# relative to where they lie, so that they stay right once it is moved.
sed -i "s|$staging|\${pcfiledir}/../..|g" "$staging"/lib/pkgconfig/*.pc
if grep -rF "$work" "$staging" >&2; then
  log "these files name the staging folder $staging"
  exit 1
fi
echo "$dsc" >"$staging/oggdemux-deps.sources"
echo "$tools" >"$staging/oggdemux-deps.tools"
echo "$key" >"$staging/oggdemux-deps.stamp"

rm -rf "$prefix"
mv "$staging" "$prefix"
log "done"
echo "$prefix"
