#!/usr/bin/env bash
# ogghost on files too long for the tests: the memory `packets` takes on a
# 10-hour file (text and --json), how soon `packets | head -3` returns, and
# `decode` of a file whose samples pass 4 GiB, read back by sox and ffprobe
# as RF64. The files are silence made in seconds by make_long_file; the WAV
# (4.3 GB) is removed at the end.
#
# Usage: bench/ogghost-scale.sh [BUILD]
#   BUILD  a build folder with ogghost and make_long_file (default:
#          build/linux-x64, which builds the benchmarks when Google Benchmark
#          is installed)
# Needs /usr/bin/time (the time package), sox and ffprobe. Prints one line a
# figure; exits 1 when a check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux-x64}
ogghost=$build/bin/ogghost
maker=$build/bin/make_long_file
for program in "$ogghost" "$maker"; do
  [[ -x $program ]] || {
    echo "$0: no $program (build the tree first)" >&2
    exit 2
  }
done
for tool in /usr/bin/time soxi ffprobe; do
  command -v "$tool" >/dev/null || {
    echo "$0: $tool is not installed" >&2
    exit 2
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The peak resident memory of a command, in kB, its output thrown away.
peak_kb() {
  /usr/bin/time -f %M -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

"$maker" 36000 44100 2 "$work/ten-hours.ogg" >/dev/null
text_kb=$(peak_kb "$ogghost" packets "$work/ten-hours.ogg")
json_kb=$(peak_kb "$ogghost" packets --json "$work/ten-hours.ogg")
count=$("$ogghost" packets "$work/ten-hours.ogg" | tail -1)
echo "packets on a 10 h file ($count): peak ${text_kb} kB as text, ${json_kb} kB as JSON"
((json_kb < 20000)) || fail "packets --json took ${json_kb} kB, 20 MB at most"
start=$(date +%s%N)
# ogghost ends by SIGPIPE once head has gone.
"$ogghost" packets "$work/ten-hours.ogg" | head -3 >/dev/null || true
echo "packets | head -3 on it: $((($(date +%s%N) - start) / 1000000)) ms"

# 24,400 s of 44.1 kHz stereo: 4,304,160,000 bytes of samples, past 4 GiB.
"$maker" 24400 44100 2 "$work/long.ogg" >/dev/null
start=$(date +%s)
decode_kb=$(peak_kb "$ogghost" decode "$work/long.ogg" -o "$work/long.wav")
echo "decode of 24,400 s: $(($(date +%s) - start)) s, peak ${decode_kb} kB," \
  "$(stat -c %s "$work/long.wav") bytes, header $(head -c 4 "$work/long.wav")"
frames=$(soxi -s "$work/long.wav")
[[ $frames == 1076040000 ]] || fail "soxi reads $frames frames, not 1076040000"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/long.wav")
[[ $duration == 24400.000000 ]] || fail "ffprobe reads $duration s, not 24400.000000"
echo "sox reads $frames frames, ffprobe $duration s"
exit "$failed"
