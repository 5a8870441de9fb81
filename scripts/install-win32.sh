#!/usr/bin/env bash
# Installs what the 32-bit Windows build needs, on Debian (x86_64), as root:
# the i686-w64-mingw32 cross compilers, Wine for running the tests, the
# googletest sources, the header-only libraries the tools use, and the tools
# to fetch and unpack Debian's source packages of libogg and libvorbis (see
# build-mingw-deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/apt.sh"

apt_ensure_architecture i386
apt_ensure build-essential cmake ninja-build pkg-config dpkg-dev \
  mingw-w64 binutils-mingw-w64-i686 \
  googletest libcli11-dev nlohmann-json3-dev libfmt-dev \
  wine wine32:i386
apt_ensure_source_entries
