#!/usr/bin/env bash
# Installs what the command-line host ogghost needs on top of
# scripts/install-deps.sh, on Debian, as root: argument parsing, JSON and
# formatting, all header-only. libvorbisenc and libvorbisfile come with
# libvorbis-dev. Packages already present are left alone.
set -euo pipefail

packages=(libcli11-dev nlohmann-json3-dev libfmt-dev libvorbis-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-tool-deps: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
