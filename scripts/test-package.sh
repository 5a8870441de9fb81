#!/usr/bin/env bash
# Checks the Windows release that scripts/package.sh makes:
#   - reproducible: the package built twice, from two copies of the sources
#     at different paths, into different build folders, with another umask
#     and time zone, gives the same DLL, tool and zip, byte for byte, and no
#     binary holds one of those paths; the second build makes its libraries
#     (libogg, libvorbis, GoogleTest) afresh in a cache under another path,
#     and they must equal the first cache's, file for file (diffoscope shows
#     where two differ);
#   - the zip: sorted entries with one fixed time, exactly the files an
#     integrator expects, matching their SHA256SUMS;
#   - unpacked into a fresh folder: the DLL's export and import tables (the
#     binary interface test's check), its version resource against the
#     project's version and the commit, PE headers without a time and with
#     the lowest Windows version, the PDB that the DLL's debug directory names
#     by file name (llvm-pdbutil and llvm-symbolizer read its functions and
#     lines), CRLF line ends in every text file;
#   - the header alone: the example host and the load-and-free test, C89,
#     built with i686-w64-mingw32-gcc and run under Wine on the packaged DLL:
#     the host's packets and seek as ogghost.exe's, the DLL loaded and freed
#     2,000 times with no TLS index left behind;
#   - the packaged ogghost.exe under Wine, as unzipped (it finds the DLL one
#     folder up), on the built-in example, on files another encoder (oggenc)
#     makes from it, and on files and folders with names outside ASCII.
# Usage: scripts/test-package.sh [work-dir]   (default: build/package-check)
# Installs what it needs (Debian, as root), as scripts/package.sh and
# scripts/make-ogg-files.sh do. Prints how long each step took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$root/build/package-check}
triple=i686-w64-mingw32

step_start=$SECONDS
times=()
step_done() {
  times+=("$1 $((SECONDS - step_start))s")
  step_start=$SECONDS
}
failures=0
fail() {
  echo "test-package: FAILED: $*" >&2
  failures=$((failures + 1))
}

SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
# The second copy is no git checkout: both builds are told the commit.
OGGDEMUX_COMMIT=$(git -C "$root" describe --always --dirty --abbrev=40 --exclude='*')
export OGGDEMUX_COMMIT
rm -rf "$work"
mkdir -p "$work"

# Build A: this checkout, built afresh (a build folder keeps the compiler
# flags it was configured with).
build_a=$work/build
zip_a=$("$root/scripts/package.sh" "$build_a" "$work/dist" | tail -n 1)
deps=$("$root/scripts/build-mingw-deps.sh" | tail -n 1)
step_done package
# Build B: the same files elsewhere, with its libraries built afresh into a
# cache under yet another path, and another umask and time zone.
other=$work/another/checkout/oggdemux
mkdir -p "$other" "$work/another/cache"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$other"
zip_b=$(umask 077 && OGGDEMUX_DEPS_CACHE=$work/another/cache TZ=Asia/Kathmandu \
  "$other/scripts/package.sh" | tail -n 1)
deps_b=$(OGGDEMUX_DEPS_CACHE=$work/another/cache "$other/scripts/build-mingw-deps.sh" | tail -n 1)
build_b=$other/build/package
step_done "package again"

# The libraries, built twice at two paths, file for file.
[[ $(basename "$deps") == "$(basename "$deps_b")" ]] ||
  fail "the two libraries' caches have different keys: $deps and $deps_b"
# Shows where two files' bytes differ, as far as the tools here can.
show_difference() { # file-a file-b
  if command -v diffoscope >/dev/null; then
    diffoscope --no-progress --text - "$1" "$2" 2>&1 | head -n 60 >&2 || true
  else
    cmp -l "$1" "$2" | head -n 20 >&2 || true
  fi
}
differing=$(diff -rq "$deps" "$deps_b" 2>&1) || {
  fail "the libraries built at $deps_b differ from those at $deps:"$'\n'"$differing"
  while read -r _ a _ b _; do
    [[ -f $a && -f $b ]] && show_difference "$a" "$b"
  done <<<"$(grep '^Files ' <<<"$differing")"
}

for file in bin/oggdemux.dll bin/oggdemux.pdb bin/Vantrel.dll bin/ogghost.exe; do
  if ! cmp -s "$build_a/$file" "$build_b/$file"; then
    fail "$file differs between the two builds"
    show_difference "$build_a/$file" "$build_b/$file"
  fi
done
if ! cmp -s "$zip_a" "$zip_b"; then
  fail "the two zips differ"
  show_difference "$zip_a" "$zip_b"
fi
echo "test-package: $(basename "$zip_a"): sha256 $(sha256sum <"$zip_a" | cut -d' ' -f1) (first build)," \
  "$(sha256sum <"$zip_b" | cut -d' ' -f1) (second build)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_a/CMakeCache.txt")
name=oggdemux-$version-win32
[[ $(basename "$zip_a") == "$name.zip" ]] || fail "the zip is $(basename "$zip_a"), expected $name.zip"

# The zip itself.
expected="BUILDINFO CHANGELOG.md INSTALL.txt LICENSE SHA256SUMS
examples/minimal_host.c include/oggdemux_host.h
licences/CLI11.txt licences/fmt.txt licences/gcc-runtime.txt licences/libogg.txt
licences/libvorbis.txt licences/mingw-w64.txt licences/nlohmann-json.txt
oggdemux.dll oggdemux.pdb
tools/README.txt tools/Vantrel.dll tools/ogghost-example.ogg tools/ogghost.exe"
entries=$(unzip -Z1 "$zip_a")
[[ $entries == "$(tr ' ' '\n' <<<"$expected" | sed "s|^|$name/|")" ]] ||
  fail "the zip holds, in this order:"$'\n'"$entries"
# DOS times count in 2 s steps; zip rounds up.
time=$(TZ=UTC date -d "@$(((SOURCE_DATE_EPOCH + 1) & ~1))" +%Y%m%d.%H%M%S)
times_seen=$(unzip -Z -T "$zip_a" | awk '$1 ~ /^-/ { print $(NF - 1) }' | sort -u)
[[ $times_seen == "$time" ]] || fail "the entries are dated $times_seen, expected $time"

unpacked=$work/unpacked
mkdir "$unpacked"
unzip -q "$zip_a" -d "$unpacked"
package=$unpacked/$name
(cd "$package" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
files=$(cd "$package" && find . -type f ! -name SHA256SUMS | wc -l)
[[ $files == $(wc -l <"$package/SHA256SUMS") ]] ||
  fail "SHA256SUMS does not list every file"
grep -q $'^Copyright (c) [0-9]*, The oggdemux authors\r$' "$package/LICENSE" ||
  fail "LICENSE names no copyright holder"
grep -q "never copy.*into the host" "$package/tools/README.txt" ||
  fail "tools/README.txt does not say the stand-in stays out of the host"
# Every text file is a Windows text file: CRLF line ends.
while read -r text; do
  [[ $(grep -c $'\r$' "$package/$text") == "$(wc -l <"$package/$text")" ]] ||
    fail "$text has lines without CRLF"
done < <(cd "$package" && find . -type f ! -name '*.dll' ! -name '*.exe' ! -name '*.pdb' \
  ! -name '*.ogg' | sed 's|^\./||')
# INSTALL.txt tells how to check the sums.
for text in "certutil -hashfile" "Get-FileHash" "Known limits" "40,960" "SSE2" "Vista" \
  "GetFileInfoSupport" "GetDemuxInfoArray" "BY VALUE" "131,072" "error 126" "MFIRelease" \
  "ReleaseExtraData" "Threads:" "oggdemux.pdb" "llvm-symbolizer"; do
  grep -qF "$text" "$package/INSTALL.txt" || fail "INSTALL.txt does not mention $text"
done
# BUILDINFO: the commit, the time and every package that went into the build.
for line in "commit $OGGDEMUX_COMMIT" "SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH " \
  "  gcc-mingw-w64-i686-posix " "  g++-mingw-w64-i686-posix " "  binutils-mingw-w64-i686 " \
  "  clang-14 " "  lld-14 " "  llvm-14 " "  g++-mingw-w64-i686-win32 " \
  "  mingw-w64-i686-dev " "  cmake " "  ninja-build " "  zip " "  wine " \
  "$(sed -n 1p "$deps/oggdemux-deps.sources")" "$(sed -n 2p "$deps/oggdemux-deps.sources")"; do
  grep -qF -- "$line" "$package/BUILDINFO" || fail "BUILDINFO has no '$line':"$'\n'"$(cat "$package/BUILDINFO")"
done
grep -q $'^  libogg_.*\\.dsc SHA256:[0-9a-f]\\{64\\}\r$' "$package/BUILDINFO" ||
  fail "BUILDINFO has no checksum of libogg's .dsc"
step_done zip

# The binaries.
cmake -DFORMAT=pe -DOBJDUMP="$triple-objdump" -DPLUGIN="$package/oggdemux.dll" \
  -DLIBRARY="$package/tools/Vantrel.dll" -P "$root/tests/binary_interface/check_tables.cmake" ||
  fail "the packaged DLL's binary interface"

IFS=. read -r major minor patch <<<"$version"
resource=$("$triple-windres" -i "$package/oggdemux.dll" -O rc)
# The product version names the commit, as BUILDINFO does.
product=$version+g${OGGDEMUX_COMMIT%-dirty}
[[ $OGGDEMUX_COMMIT == *-dirty ]] && product+=.dirty
grep -qxF "product version $product"$'\r' "$package/BUILDINFO" ||
  fail "BUILDINFO does not name the product version $product"
for line in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
  "FILETYPE 0x2" "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$product\"" \
  "VALUE \"OriginalFilename\", \"oggdemux.dll\"" "VALUE \"ProductName\", \"oggdemux\"" \
  "VALUE \"FileDescription\", \"Ogg Vorbis demuxer plug-in\"" \
  "VALUE \"LegalCopyright\", \"Copyright (c) "; do
  grep -qF "$line" <<<"$resource" || fail "the version resource has no '$line':"$'\n'"$resource"
done

for binary in oggdemux.dll tools/Vantrel.dll tools/ogghost.exe; do
  headers=$(TZ=UTC "$triple-objdump" -p "$package/$binary") # its time in local time
  grep -q "^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$" <<<"$headers" ||
    fail "$binary has a time in its PE header"
  if grep -q " \.debug_" <<<"$("$triple-objdump" -h "$package/$binary")"; then
    fail "$binary is not stripped"
  fi
done
# Windows Vista (6.0) or later, as every binary's header says.
for binary in oggdemux.dll tools/Vantrel.dll tools/ogghost.exe; do
  headers=$("$triple-objdump" -p "$package/$binary")
  for field in MajorOSystemVersion MajorSubsystemVersion; do
    grep -q "^${field}[[:space:]]*6$" <<<"$headers" || fail "$binary's $field is not 6"
  done
done
headers=$("$triple-objdump" -p "$package/oggdemux.dll")
# The PDB: named by file name alone in the DLL's debug directory, with the
# DLL's GUID and age; its public symbols hold the exports, and an address
# in the DLL leads to a function and a source line.
directory=$(llvm-readobj-14 --coff-debug-directory "$package/oggdemux.dll")
grep -q "PDBFileName: oggdemux.pdb$" <<<"$directory" ||
  fail "the DLL's debug directory does not name oggdemux.pdb alone:"$'\n'"$directory"
guid=$(sed -n 's/.*PDBGUID: (\(.*\))$/\1/p' <<<"$directory" | tr -d ' ')
summary=$(llvm-pdbutil-14 dump -summary "$package/oggdemux.pdb")
pdb_guid=$(sed -n 's/.*GUID: {\(.*\)}$/\1/p' <<<"$summary" | tr -d '-')
# The GUID's first three fields are little-endian in the DLL.
swapped=${guid:6:2}${guid:4:2}${guid:2:2}${guid:0:2}${guid:10:2}${guid:8:2}${guid:14:2}${guid:12:2}${guid:16}
[[ $pdb_guid == "$swapped" ]] || fail "oggdemux.pdb's GUID $pdb_guid is not the DLL's ($guid)"
publics=$(llvm-pdbutil-14 dump -publics "$package/oggdemux.pdb")
for export in GetFileInfoSupport GetDemuxInfoArray; do
  grep -q "\`_$export\`" <<<"$publics" || fail "oggdemux.pdb has no public symbol $export"
done
# An entry's address: section 1 of the public symbol, past the image base.
base=$(sed -n 's/^ImageBase[[:space:]]*//p' <<<"$headers")
text=$("$triple-objdump" -h "$package/oggdemux.dll" | awk '$2 == ".text" { print $4 }')
offset=$(grep -A1 "\`__ZN8oggdemux10ReadSampleEPvP11MediaSamplei\`" <<<"$publics" |
  sed -n 's/.*addr = 0001:\([0-9]*\)$/\1/p')
if [[ -z $offset ]]; then
  fail "oggdemux.pdb has no public symbol oggdemux::ReadSample"
else
  address=$(printf '0x%x' $((0x$text + offset)))
  # Names as the objects spell them (Itanium), which llvm-cxxfilt reads.
  symbolized=$(cd "$package" && llvm-symbolizer-14 --obj=oggdemux.dll "$address" |
    llvm-cxxfilt-14)
  [[ $symbolized == "oggdemux::ReadSample("*$'\n''C:\oggdemux\plugin\entries.cpp:'[0-9]* ]] ||
    fail "llvm-symbolizer reads $address in oggdemux.dll as:"$'\n'"$symbolized"
  echo "test-package: oggdemux.dll $address (ImageBase $base): $(tr '\n' ' ' <<<"$symbolized")"
fi

# No path of either checkout, build or cache in what ships or was linked.
for binary in "$package"/oggdemux.dll "$package"/oggdemux.pdb "$package"/tools/*.exe "$package"/tools/*.dll \
  "$build_b"/bin/oggdemux.dll "$build_b"/bin/ogghost.exe; do
  found=$(strings -a "$binary" | grep -F -e "$root" -e "$other" -e "$deps" -e "$deps_b" -e "$work" |
    head -n 3) || true
  [[ -z $found ]] || fail "$binary holds build paths: $found"
done
step_done binaries

# The packaged tool under Wine, run from the package's folder as unzipped,
# with no --plugin: it finds ..\oggdemux.dll (in the prefix the package
# build made for the example). The example, then the files oggenc makes from
# it as the packaged tool decodes it (make-ogg-files.sh compare), then names
# outside ASCII. Absolute paths go by Wine's drive Z:, since the tool takes a
# leading "/" for an option, as Windows programs do.
wine_state=$build_a/wine
trap '"$root/cmake/wine-run.sh" "$wine_state" --stop' EXIT
ogghost=$work/ogghost-under-wine
# shellcheck disable=SC2016,SC2028 # the wrapper's own code, written as it is
{
  echo '#!/usr/bin/env bash'
  echo 'args=()'
  echo 'for arg in "$@"; do [[ $arg == /* ]] && arg="Z:${arg//\//\\}"; args+=("$arg"); done'
  printf 'cd %q && exec %q %q tools/ogghost.exe "${args[@]}"\n' \
    "$package" "$root/cmake/wine-run.sh" "$wine_state"
} >"$ogghost"
chmod +x "$ogghost"
shown=$("$ogghost" --version | tr -d '\r')
dll_z="Z:${package//\//\\}\\oggdemux.dll"
[[ $shown == "ogghost $version"$'\n'"plug-in $dll_z"$'\n'"plug-in version $product" ]] ||
  fail "ogghost.exe --version prints"$'\n'"$shown"$'\n'"expected the version, $dll_z and its ProductVersion"
"$ogghost" info >/dev/null || fail "ogghost.exe info on the example, the DLL one folder up"
"$ogghost" --plugin '.\oggdemux.dll' verify || fail "ogghost.exe --plugin .\oggdemux.dll verify"
inputs=$work/inputs
"$root/scripts/make-ogg-files.sh" --ogghost "$ogghost" compare "$inputs"
"$ogghost" verify "$inputs"/*.ogg || fail "ogghost.exe verify on oggenc's files"
# Names with accents, CJK characters and spaces, printed as they are.
folder=$work/noms\ é
songs=("café.ogg" "日本語の歌.ogg" "sans titre ü.ogg")
mkdir -p "$folder"
for song in "${songs[@]}"; do
  cp "$package/tools/ogghost-example.ogg" "$folder/$song"
  out=$("$ogghost" info "$folder/$song" | tr -d '\r') || fail "ogghost.exe info $song"
  grep -qF "\\$song (319" <<<"$out" || fail "ogghost.exe info $song prints:"$'\n'"$out"
done
# The table shortens long names in the middle to fit its width; the JSON
# rows carry them whole, after the system's separator (a backslash, escaped
# in JSON).
out=$("$ogghost" verify "$folder" --json | tr -d '\r') || fail "ogghost.exe verify on a folder of non-ASCII names"
for song in "${songs[@]}"; do
  grep -qF "\\\\$song\"" <<<"$out" || fail "ogghost.exe verify does not print $song:"$'\n'"$out"
done
if ! "$ogghost" decode "$folder/café.ogg" -o "$folder/sortie é.wav" >/dev/null ||
  [[ ! -s "$folder/sortie é.wav" ]]; then
  fail "ogghost.exe decode -o 'sortie é.wav'"
fi
step_done wine

# The header alone, as an integrator builds on it: the example host and the
# load-and-free test, C89, beside the packaged DLL and the stand-in library.
# The host's packets and seek must be ogghost.exe's, on the example and on a
# name outside ASCII.
hosts=$work/hosts
mkdir -p "$hosts"
cp "$package/oggdemux.dll" "$package/tools/Vantrel.dll" "$package/tools/ogghost-example.ogg" "$hosts/"
for program in "$package/examples/minimal_host.c" "$root/tests/binary_interface/load_cycles.c"; do
  "$triple-gcc" -std=c89 -Wall -Wextra -Wpedantic -Werror -I"$package/include" "$program" \
    -o "$hosts/$(basename "$program" .c).exe" ||
    fail "$(basename "$program") does not build against include/oggdemux_host.h alone"
done
in_hosts() { (cd "$hosts" && "$root/cmake/wine-run.sh" "$wine_state" "$@" | tr -d '\r'); }
for input in "$hosts/ogghost-example.ogg" "$folder/café.ogg"; do
  shown=$(in_hosts minimal_host.exe "Z:${input//\//\\}" 10) || fail "minimal_host.exe on $input"
  packets=$("$ogghost" packets --json "$input" | tr -d '\r')
  count=$(sed -n 's/^  "count": \([0-9]*\),*$/\1/p' <<<"$packets")
  bytes=$(awk -F': ' '/"length_bytes"/ { sum += $2 } END { print sum }' <<<"$packets")
  timed=$(grep -c '"time_100ns": [0-9-]' <<<"$packets")
  landed=$("$ogghost" seek --json "$input" 10 | sed -n 's/.*"landed_100ns": \([0-9-]*\),*\r*$/\1/p')
  for line in "packets: $count, bytes: $bytes, with a time: $timed" \
    "seek to 100000000: landed at $landed (100 ns units)"; do
    grep -qxF "$line" <<<"$shown" || fail "minimal_host.exe on $input: no '$line' (ogghost.exe's) in:"$'\n'"$shown"
  done
  echo "test-package: minimal_host.exe $(basename "$input"): $(tr '\n' ';' <<<"$shown")"
  echo "test-package: ogghost.exe     $(basename "$input"): $count packets, $bytes bytes, $timed with a time, seek to 10 s lands at $landed"
done
cycles=$(in_hosts load_cycles.exe oggdemux.dll Vantrel.dll ogghost-example.ogg 2000) ||
  fail "load_cycles.exe on the packaged DLL (exit $?): $cycles"
echo "test-package: load_cycles.exe: $cycles"
step_done hosts

echo "test-package: ${times[*]}"
if ((failures > 0)); then
  echo "test-package: $failures check(s) failed" >&2
  exit 1
fi
echo "test-package: $name.zip as expected"
