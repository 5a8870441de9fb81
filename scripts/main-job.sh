#!/usr/bin/env bash
# The main job: installs what it needs (Debian, as root), builds the plug-in
# and ogghost for 64-bit Linux, and shows what the plug-in makes of the
# built-in example: its description, its first packets and a verification
# against libvorbisfile. The build is the preset linux-x64, in build/linux-x64.
# Usage: scripts/main-job.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/linux-x64

"$root/scripts/install.sh" linux-x64
(cd "$root" && cmake --preset linux-x64 >/dev/null && cmake --build --preset linux-x64 --target ogghost)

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
