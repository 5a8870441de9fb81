#!/usr/bin/env bash
# Installs what the interoperability tests need beside the native build's
# packages, on Debian, as root: the encoders that make the test files
# (oggenc from vorbis-tools, sox, ffmpeg), the peers they are checked
# against (ffprobe from ffmpeg, libvorbisfile from libvorbis-dev), and the
# JSON reader that takes in what ffprobe reports. Packages already present
# are left alone, so a second run is quick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/apt.sh"

apt_ensure vorbis-tools sox libsox-fmt-all ffmpeg libvorbis-dev nlohmann-json3-dev
