#!/usr/bin/env bash
# The main job: installs what it needs (Debian, as root), builds the plug-in
# and ogghost, and shows what the plug-in makes of the built-in example: its
# description, its first packets and a verification against libvorbisfile.
# Usage: scripts/main-job.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux-x64}

"$root/scripts/install-deps.sh"
"$root/scripts/install-tool-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel --target ogghost

ogghost=$build/bin/ogghost
echo "\$ ogghost info"
"$ogghost" info
echo
echo "\$ ogghost packets --limit 20"
"$ogghost" packets --limit 20
echo
echo "\$ ogghost verify"
"$ogghost" verify
