#!/usr/bin/env bash
# Installs what the command-line host ogghost needs on top of
# scripts/install-deps.sh, on Debian, as root: argument parsing, JSON and
# formatting, all header-only. libvorbisenc and libvorbisfile come with
# libvorbis-dev. Packages already present are left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/apt.sh"

apt_ensure libcli11-dev nlohmann-json3-dev libfmt-dev libvorbis-dev
