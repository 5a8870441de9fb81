#!/usr/bin/env bash
# ogghost on files that claim far more than they hold: the peak memory and
# the wall time of each command, measured with /usr/bin/time -v, on
#   - 100,000 empty beginning-of-stream pages, each of a serial of its own
#     (info, decode, verify);
#   - a comment header of 100,000 distinct fields (--json info);
#   - a setup header of 256 codebooks of 2^23 - 1 entries, 4 KB (info,
#     verify);
#   - a 3 s file padded with zeros to 100 MB, 200 MB and 2.5 GB, and the
#     same with a 4.3 GB hole before a second link (verify; sparse files,
#     removed at the end).
# The files are made by make_hostile_file. With --check, the bounds the tool
# keeps are checked too: info on the streams in under 100 MB, --json info on
# the comments in under 1 s, verify of the 2.5 GB file in under 10 s, the
# codebooks rejected in under 100 MB.
#
# Usage: bench/ogghost-hostile.sh [--check] [--timeout S] [BUILD [OGGHOST]]
#   BUILD    a build folder with make_hostile_file (default build/linux-x64)
#   OGGHOST  the ogghost measured (default BUILD/bin/ogghost), such as an
#            older build's
#   --timeout  seconds after which a run is killed (default 600)
# Prints one line a run: the file, the command, peak RSS, wall time, exit
# status. Exits 1 when --check finds a bound broken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
limit=600
while [[ ${1-} == --* ]]; do
  case $1 in
    --check) check=1 && shift ;;
    --timeout) limit=${2:?--timeout needs seconds} && shift 2 ;;
    *)
      echo "usage: $0 [--check] [--timeout S] [BUILD [OGGHOST]]" >&2
      exit 2
      ;;
  esac
done
build=${1:-$root/build/linux-x64}
ogghost=${2:-$build/bin/ogghost}
maker=$build/bin/make_hostile_file
for program in "$ogghost" "$maker"; do
  [[ -x $program ]] || {
    echo "$0: no $program (build the tree first)" >&2
    exit 2
  }
done
[[ -x /usr/bin/time ]] || {
  echo "$0: /usr/bin/time is not installed" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs ogghost with the arguments, its output thrown away; sets rss_kb,
# seconds and status, and prints the line.
measure() { # label command args...
  local label=$1 command=$2
  shift 2
  # --foreground: the signal goes to ogghost alone, and timeout waits for it,
  # so that its peak memory is counted.
  /usr/bin/time -v -o "$work/time" timeout --foreground -s KILL "$limit" "$ogghost" "$@" \
    >/dev/null 2>"$work/err" || true
  rss_kb=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$work/time")
  local wall
  wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  seconds=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }' \
    <<<"$wall")
  status=$(sed -n 's/^\tExit status: //p' "$work/time")
  [[ $status == 124 ]] && status="killed after ${limit} s"
  printf '%-28s %-12s %8.1f MB %8s s   exit %s\n' "$label" "$command" \
    "$(awk -v k="$rss_kb" 'BEGIN { print k / 1024 }')" "$seconds" "$status"
}
bound() { # what holds
  ((check)) || return 0
  if ! eval "$2"; then
    echo "FAIL: $1"
    failed=1
  fi
}

"$maker" streams 100000 "$work/streams.ogg" >/dev/null
measure "100,000 streams (2.7 MB)" info info "$work/streams.ogg"
bound "info on 100,000 streams took ${rss_kb} kB, 100 MB at most" '((rss_kb < 102400))'
measure "100,000 streams (2.7 MB)" decode decode "$work/streams.ogg" -o "$work/streams.wav"
measure "100,000 streams (2.7 MB)" verify verify "$work/streams.ogg"
rm -f "$work/streams.ogg" "$work/streams.wav"

"$maker" comments 100000 "$work/comments.ogg" >/dev/null
measure "100,000 comment keys" "--json info" --json info "$work/comments.ogg"
bound "--json info on 100,000 keys took ${seconds} s, 1 s at most" \
  "awk -v s=$seconds 'BEGIN { exit !(s < 1) }'"
rm -f "$work/comments.ogg"

"$maker" bomb "$work/bomb.ogg" >/dev/null
for command in info verify; do
  measure "codebook bomb (4 KB)" "$command" "$command" "$work/bomb.ogg"
  bound "$command on the codebook bomb took ${rss_kb} kB, 100 MB at most" '((rss_kb < 102400))'
done
rm -f "$work/bomb.ogg"

"$maker" plain 3 "$work/plain.ogg" >/dev/null
for size in 100000000 200000000 2500000000; do
  cp "$work/plain.ogg" "$work/padded.ogg"
  truncate -s "$size" "$work/padded.ogg"
  measure "3 s padded to $((size / 1000000)) MB" verify verify "$work/padded.ogg"
  rm -f "$work/padded.ogg"
done
bound "verify of the 2.5 GB file took ${seconds} s, 10 s at most" \
  "awk -v s=$seconds 'BEGIN { exit !(s < 10) }'"
"$maker" link 3 "$work/link.ogg" >/dev/null
cp "$work/plain.ogg" "$work/holed.ogg"
truncate -s 4300000000 "$work/holed.ogg"
cat "$work/link.ogg" >>"$work/holed.ogg"
measure "4.3 GB hole, then a link" verify verify "$work/holed.ogg"
rm -f "$work/holed.ogg"
exit "$failed"
