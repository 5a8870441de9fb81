#!/usr/bin/env bash
# The main job: installs what it needs (Debian, as root), builds the plug-in
# and ogghost for 64-bit Linux, and shows what the plug-in makes of the
# built-in example: its description, its first packets and a verification
# against libvorbisfile.
# Usage: scripts/main-job.sh [build-dir]   (default: build/linux-x64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux-x64}

"$root/scripts/install.sh" linux-x64
(cd "$root" && cmake --preset linux-x64 -B "$build" >/dev/null)
cmake --build "$build" --parallel --target ogghost

ogghost=$build/bin/ogghost
echo
echo "\$ ogghost info"
"$ogghost" info
echo
echo "\$ ogghost packets --limit 20"
"$ogghost" packets --limit 20
echo
echo "\$ ogghost verify"
"$ogghost" verify
