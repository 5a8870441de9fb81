#!/usr/bin/env bash
# Makes a few Ogg Vorbis files for the cross-target comparison, with another
# encoder than the tool's own: the built-in example decoded by ogghost, then
# encoded by oggenc at other qualities, rates, channel counts and bit-rate
# modes. Installs vorbis-tools when missing (Debian, as root).
# Usage: scripts/make-compare-inputs.sh BUILD-DIR OUT-DIR
set -euo pipefail
build=${1:?usage: $0 BUILD-DIR OUT-DIR}
out=${2:?usage: $0 BUILD-DIR OUT-DIR}

. "$(dirname "$0")/lib/apt.sh"
apt_ensure vorbis-tools

mkdir -p "$out"
wav=$out/example.wav
"$build/bin/ogghost" decode -o "$wav" >/dev/null
oggenc -Q -q 1 -o "$out/stereo-q1.ogg" "$wav"
oggenc -Q -q 6 --resample 22050 --downmix -o "$out/mono-22k-q6.ogg" "$wav"
oggenc -Q --managed -b 96 -o "$out/managed-96k.ogg" "$wav"
oggenc -Q -q 3 --resample 8000 -o "$out/stereo-8k.ogg" "$wav"
rm -f "$wav"
echo "make-compare-inputs: $(find "$out" -name '*.ogg' | wc -l) files in $out"
