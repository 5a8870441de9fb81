#!/usr/bin/env bash
# Installs what the interoperability tests need beside the native build's
# packages, on Debian, as root: the encoders that make the test files
# (oggenc from vorbis-tools, sox, ffmpeg) and the peers they are checked
# against (ffprobe from ffmpeg, libvorbisfile from libvorbis-dev).
# Packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(vorbis-tools sox libsox-fmt-all ffmpeg libvorbis-dev nlohmann-json3-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-interop-deps: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
