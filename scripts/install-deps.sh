#!/usr/bin/env bash
# Installs what the native (x86_64) build and its tests need, on Debian, as
# root. Packages already present are left alone, so a second run is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/apt.sh"

apt_ensure build-essential cmake ninja-build pkg-config \
  libogg-dev libvorbis-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev
