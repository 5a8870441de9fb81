#!/usr/bin/env bash
# Installs what the 32-bit Linux build (-m32) and its tests need, on Debian
# (x86_64), as root: the multilib compilers and the i386 -dev packages of
# every library the build links. Quick when everything is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/apt.sh"

"$here/install-linux-x64.sh"
apt_ensure_architecture i386
apt_ensure gcc-multilib g++-multilib \
  libogg-dev:i386 libvorbis-dev:i386 \
  libgtest-dev:i386 libgmock-dev:i386 \
  libcli11-dev nlohmann-json3-dev libfmt-dev:i386
