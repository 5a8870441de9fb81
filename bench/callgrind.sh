#!/usr/bin/env bash
# Instructions counted by callgrind (exact and repeatable where wall times are
# not), per file byte for reading and per seek for seeking.
# Usage: bench/callgrind.sh path/to/bench_workload file.ogg
set -euo pipefail
workload_bin=$1
file=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() {  # workload -> "instructions units"
  local out=$tmp/$1.out
  local units
  units=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$workload_bin" "$1" "$file" 2>/dev/null | awk '/^units/ {print $2}')
  local ir
  ir=$(awk '/^(summary|totals):/ {print $2; exit}' "$out")
  echo "$ir $units"
}

printf '%-22s %14s %12s %12s\n' workload instructions per-unit x-floor
read -r floor_ir floor_units < <(count floor)
floor_per=$(awk -v a="$floor_ir" -v b="$floor_units" 'BEGIN {printf "%.3f", a / b}')
printf '%-22s %14s %12s %12s   (per file byte)\n' floor "$floor_ir" "$floor_per" 1.000
for w in plugin-open-to-last plugin-after-open; do
  read -r ir units < <(count $w)
  per=$(awk -v a="$ir" -v b="$units" 'BEGIN {printf "%.3f", a / b}')
  ratio=$(awk -v a="$per" -v b="$floor_per" 'BEGIN {printf "%.3f", a / b}')
  printf '%-22s %14s %12s %12s   (per file byte)\n' $w "$ir" "$per" "$ratio"
done
read -r ir units < <(count plugin-open)
printf '%-22s %14s %12s %12s   (per open)\n' plugin-open "$ir" "$ir" -
read -r ir units < <(count plugin-seek)
per=$(awk -v a="$ir" -v b="$units" 'BEGIN {printf "%.0f", a / b}')
printf '%-22s %14s %12s %12s   (per seek, %s seeks)\n' plugin-seek "$ir" "$per" - "$units"
