#!/usr/bin/env bash
# Builds the 32-bit Windows release and packs it into
# dist/oggdemux-<version>-win32.zip: the stripped plug-in and its PDB,
# ogghost.exe with the stand-in Vantrel.dll and the example in tools/, the
# host's C header in include/ and a host built on it in examples/,
# INSTALL.txt, LICENSE, the licences of everything linked into the DLL and
# the tool, CHANGELOG.md, BUILDINFO (the commit, the time and the Debian
# packages that built it) and SHA256SUMS. Every text file has CRLF line ends.
#
# Usage: scripts/package.sh [build-dir [dist-dir]]
#   build-dir defaults to build/package, dist-dir to dist.
# The same sources give the same zip, byte for byte, wherever they are
# checked out and built: the binaries hold no link time and no build paths
# (cmake/toolchains/i686-w64-mingw32*.cmake, cmake/relative-paths.sh), and the zip's entries are sorted
# and dated SOURCE_DATE_EPOCH (default: the time of the last commit).
# OGGDEMUX_COMMIT names the commit in BUILDINFO and the DLL's product version
# (default: the checkout's commit hash, "-dirty" after it when it has
# changes, whether or not a tag names the commit); a copy that is no git
# checkout needs it.
# Installs what it needs (Debian, as root): scripts/install.sh linux-x64 win32
# package (zip, and the copyright files of libogg and libvorbis).
# Prints the zip's path, and only that, on its standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
dist=$(realpath -m "${2:-$root/dist}")
triple=i686-w64-mingw32

log() { echo "package: $*" >&2; }

if [[ -z ${SOURCE_DATE_EPOCH-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
    log "not a git checkout: set SOURCE_DATE_EPOCH"
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
if [[ -z ${OGGDEMUX_COMMIT-} ]]; then
  OGGDEMUX_COMMIT=$(git -C "$root" describe --always --dirty --abbrev=40 --exclude='*' 2>/dev/null) || {
    log "not a git checkout: set OGGDEMUX_COMMIT"
    exit 1
  }
fi

"$root/scripts/install.sh" linux-x64 win32 package >&2
deps=$("$root/scripts/build-mingw-deps.sh" | tail -n 1)

# The preset package: only what ships; the tests are built and run by
# scripts/test-target.sh. The DLL and the example come from builds of their
# own inside it (plugin/ and tools/ogghost/CMakeLists.txt). The preset's tree
# is moved to build-dir, nothing else changed.
trap '"$root/cmake/wine-run.sh" "$build/wine" --stop' EXIT
(cd "$root" && cmake --preset package -B "$build" >/dev/null)
cmake --build "$build" >&2
bin=$build/bin

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || {
  log "no project version in $build/CMakeCache.txt"
  exit 1
}
name=oggdemux-$version-win32
stage=$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage/tools" "$stage/licences" "$stage/include" "$stage/examples"

# The plug-in is built stripped, with its PDB, which its debug directory
# names by file name (plugin/CMakeLists.txt). The tools are stripped here:
# strip writes SOURCE_DATE_EPOCH into the PE header it rewrites, and 0 keeps
# it as the linker left it, without a time.
cp "$bin/oggdemux.dll" "$bin/oggdemux.pdb" "$stage/"
strip() { SOURCE_DATE_EPOCH=0 "$triple-strip" --strip-all "$@"; }
strip -o "$stage/tools/ogghost.exe" "$bin/ogghost.exe"
strip -o "$stage/tools/Vantrel.dll" "$bin/Vantrel.dll"
cp "$bin/ogghost-example.ogg" "$stage/tools/"

# Windows text files: CRLF line ends.
crlf() { sed 's/\r*$/\r/' "$@"; }
sed "s/@VERSION@/$version/g" "$root/release/INSTALL.txt" | crlf >"$stage/INSTALL.txt"
crlf "$root/release/tools-README.txt" >"$stage/tools/README.txt"
crlf "$root/release/include/oggdemux_host.h" >"$stage/include/oggdemux_host.h"
crlf "$root/release/examples/minimal_host.c" >"$stage/examples/minimal_host.c"
crlf "$root/LICENSE" >"$stage/LICENSE"
crlf "$root/CHANGELOG.md" >"$stage/CHANGELOG.md"

# Debian's copyright file of each library linked in: licence file, Debian
# package, what it is, where it is linked in.
licences=(
  "libogg|libogg0|libogg|oggdemux.dll and ogghost.exe"
  "libvorbis|libvorbis0a|libvorbis and libvorbisfile|oggdemux.dll (libvorbis) and ogghost.exe"
  "mingw-w64|mingw-w64-common|mingw-w64's C runtime (and winpthreads, not in oggdemux.dll)|every .dll and .exe"
  "gcc-runtime|gcc-mingw-w64-base|GCC's libgcc and libstdc++|every .dll and .exe"
  "CLI11|libcli11-dev|CLI11|ogghost.exe"
  "fmt|libfmt-dev|fmt|ogghost.exe"
  "nlohmann-json|nlohmann-json3-dev|nlohmann-json|ogghost.exe"
)
# libogg and libvorbis were built from Debian's source packages: the
# installed copyright files must be of those versions.
built_version() { sed -n "s/^$1_\(.*\)\.dsc .*/\1/p" "$deps/oggdemux-deps.sources"; }
for entry in "${licences[@]}"; do
  IFS='|' read -r file package what where <<<"$entry"
  # One line per architecture installed; Multi-Arch: same keeps them equal.
  installed=$(dpkg-query -W -f='${Version}\n' "$package" 2>/dev/null | head -n 1) || installed=
  copyright=/usr/share/doc/$package/copyright
  if [[ -z $installed || ! -f $copyright ]]; then
    log "no copyright file of $package: run scripts/install.sh package"
    exit 1
  fi
  if [[ $file == libogg || $file == libvorbis ]]; then
    built=$(built_version "$file")
    if [[ ${installed#*:} != "$built" ]]; then
      log "$file $built is linked in, but $package $installed is installed"
      exit 1
    fi
  fi
  {
    echo "$what, linked into $where."
    echo "Debian package $package ${installed#*:}, /usr/share/doc/$package/copyright:"
    echo
    cat "$copyright"
  } | crlf >"$stage/licences/$file.txt"
done

# What built it: the commit and time, the Debian version of every package
# whose files went into the zip (the tools the libraries' cache was keyed on,
# Clang, lld and GCC's win32 runtime, which made the DLL, Wine, which ran the
# program that made the example, the header-only libraries and the packages
# of the copyright files), and the source packages of libogg and libvorbis
# with the checksums of their .dsc.
package_version() { dpkg-query -W -f='${Package} ${Version}\n' "$1" 2>/dev/null | head -n 1; }
{
  echo "oggdemux $version for 32-bit Windows (i686-w64-mingw32)"
  echo "product version $(sed -n 's/^#define OGGDEMUX_PRODUCT_VERSION "\(.*\)"$/\1/p' \
    "$build/plugin-dll/plugin/build_commit.h")"
  echo "commit $OGGDEMUX_COMMIT"
  echo "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH ($(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
  echo
  echo "Debian packages:"
  {
    cat "$deps/oggdemux-deps.tools"
    for package in clang-14 lld-14 llvm-14 gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32 \
      wine wine32 libwine libcli11-dev libfmt-dev nlohmann-json3-dev; do
      package_version "$package"
    done
    for entry in "${licences[@]}"; do
      IFS='|' read -r _ package _ <<<"$entry"
      package_version "$package"
    done
  } | LC_ALL=C sort -u | sed 's/^/  /'
  echo
  echo "Built from Debian's source packages (apt-get source), linked in:"
  sed 's/^/  /' "$deps/oggdemux-deps.sources"
} | crlf >"$stage/BUILDINFO"

# Paths relative to the package folder, in one order everywhere.
list_files() { (cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort); }
(cd "$stage" && list_files | xargs sha256sum) | crlf >"$stage/SHA256SUMS"

# Fixed modes and times, no owner or extra fields (-X), no folder entries
# (-D), names in sorted order, DOS times in UTC: the zip depends only on the
# files' bytes.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage"/*.dll "$stage"/tools/*.exe "$stage"/tools/*.dll
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$dist"
zip=$dist/$name.zip
tmp=$(mktemp --suffix=.zip "$dist/.$name.XXXXXX")
rm -f "$tmp" # zip adds to an existing archive
trap '"$root/cmake/wine-run.sh" "$build/wine" --stop; rm -f "$tmp"' EXIT
(cd "$build/stage" && { echo "$name/SHA256SUMS" && list_files | sed "s|^|$name/|"; } |
  LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$tmp" -@)
mv "$tmp" "$zip"
log "wrote $zip ($(stat -c %s "$zip") bytes)"
echo "$zip"
