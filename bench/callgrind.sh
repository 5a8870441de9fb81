#!/usr/bin/env bash
# Instructions counted by callgrind (exact and repeatable where wall times are
# not): per file byte for demuxing, per open, per seek; each with its ratio
# to the floor's figure of the same kind.
# Usage: bench/callgrind.sh path/to/bench_workload file.ogg
set -euo pipefail
workload_bin=$1
file=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() {  # workload -> "instructions units unit"
  local out=$tmp/$1.out units
  units=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$workload_bin" "$1" "$file" 2>/dev/null | awk '/^units/ {print $2, $3}')
  echo "$(awk '/^(summary|totals):/ {print $2; exit}' "$out") $units"
}

echo "instructions (callgrind), $(basename "$file"):"
printf '  %-22s %14s %8s %14s %9s\n' workload instructions units per-unit x-floor
for group in "floor plugin-open-to-last plugin-after-open avformat-open-to-last" \
             "floor-open plugin-open vorbisfile-open avformat-open" \
             "floor-seek plugin-seek ov_time_seek_page ov_time_seek av_seek_frame"; do
  base=
  for w in $group; do
    "$workload_bin" list | grep -qx "$w" || continue
    read -r ir units unit < <(count "$w")
    per=$(awk -v a="$ir" -v b="$units" 'BEGIN {printf "%.3f", a / b}')
    [[ -z $base ]] && base=$per
    ratio=$(awk -v a="$per" -v b="$base" 'BEGIN {printf "%.3f", a / b}')
    printf '  %-22s %14s %8s %14s %9s  per %s\n' "$w" "$ir" "$units" "$per" "$ratio" "$unit"
  done
done
