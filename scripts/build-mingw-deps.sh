#!/usr/bin/env bash
# Builds the libraries the 32-bit Windows build links statically, once, into
# a cache that later builds reuse:
#   libogg and libvorbis (with vorbisenc and vorbisfile), from Debian's own
#   source packages (apt-get source, with Debian's patches applied);
#   GoogleTest and GoogleMock, from the sources Debian's googletest package
#   ships in /usr/src/googletest.
# All are built with cmake/toolchains/i686-w64-mingw32.cmake.
#
# Usage: scripts/build-mingw-deps.sh [prefix]
#   prefix defaults to $OGGDEMUX_DEPS_CACHE/i686-w64-mingw32, where
#   OGGDEMUX_DEPS_CACHE defaults to ~/.cache/oggdemux.
# Prints the prefix on its last line. The prefix is rebuilt when the source
# package versions, the compiler, this script or the toolchain file change.
# Needs what scripts/install.sh win32 installs (deb-src entries included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/toolchains/i686-w64-mingw32.cmake
cache=${OGGDEMUX_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oggdemux}
prefix=${1:-$cache/i686-w64-mingw32}
jobs=$(nproc)

log() { echo "build-mingw-deps: $*" >&2; }

# The .dsc names say exactly which source versions apt-get source fetches.
source_versions() {
  apt-get source --print-uris libogg libvorbis 2>/dev/null |
    sed -n "s/^'[^']*' \([^ ]*\.dsc\) .*/\1/p" | sort
}
dsc=$(source_versions)
if [[ $(wc -l <<<"$dsc") -ne 2 ]]; then
  log "cannot find the source packages of libogg and libvorbis; run scripts/install.sh win32"
  exit 1
fi

key=$({
  echo "$dsc"
  dpkg-query -W -f='${Package} ${Version}\n' googletest mingw-w64-i686-dev gcc-mingw-w64-i686-posix
  i686-w64-mingw32-gcc-posix -dumpfullversion
  sha256sum "$0" "$toolchain" | cut -d' ' -f1
} | sha256sum | cut -c1-16)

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

(cd "$work" && apt-get source -qq libogg libvorbis >/dev/null 2>"$work/apt-source.log") || {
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
build libvorbis "$vorbis_src" -DBUILD_TESTING=OFF \
  -DOGG_INCLUDE_DIR="$staging/include" -DOGG_LIBRARY="$staging/lib/libogg.a"
build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

for lib in ogg vorbis vorbisenc vorbisfile gtest gtest_main gmock gmock_main; do
  [[ -f $staging/lib/lib$lib.a ]] || {
    log "lib$lib.a was not built"
    exit 1
  }
done
echo "$dsc" >"$staging/oggdemux-deps.sources"
echo "$key" >"$staging/oggdemux-deps.stamp"

rm -rf "$prefix"
mv "$staging" "$prefix"
log "done"
echo "$prefix"
