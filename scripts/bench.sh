#!/usr/bin/env bash
# Benchmarks: installs what they need (Debian, as root), generates the Ogg
# Vorbis files once into a cache, builds with the benchmarks on, then runs the
# timed benchmarks, the deterministic counts (bytes, reads, seeks, landing
# error, peak heap), the callgrind instruction counts and the plot. The build
# is the preset bench (a release build), in build/bench.
#
# Usage: scripts/bench.sh [--generate-only] [--quick]
#   BENCH_CACHE  where the generated files live   (default ~/.cache/oggdemux-bench)
#   BENCH_OUT    where results and the plot go    (default build/bench/bench-results)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oggdemux-bench}
build=$root/build/bench
out=${BENCH_OUT:-$build/bench-results}
generate_only=0
quick=0
for arg in "$@"; do
  case $arg in
    --generate-only) generate_only=1 ;;
    --quick) quick=1 ;;
    *) echo "bench.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done

# --- packages and files, made once ---------------------------------------------
"$root/scripts/install.sh" linux-x64 bench
"$root/scripts/make-ogg-files.sh" bench "$cache"
((generate_only)) && exit 0

# --- build --------------------------------------------------------------------
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench)
bin=$build/bin
mkdir -p "$out"
files=("$cache/q3-10s.ogg" "$cache/q3-5min.ogg" "$cache/q10-5min.ogg" "$cache/q3-60min.ogg"
       "$cache/managed112-5min.ogg")
main=$cache/q3-5min.ogg

# --- timed benchmarks ---------------------------------------------------------
# On one core, repeated; the tables use the median of the repetitions.
pin=()
command -v taskset >/dev/null && pin=(taskset -c $(($(nproc) - 1)))
min_time=0.5
((quick)) && min_time=0.05
"${pin[@]}" "$bin/bench_oggdemux" --files="$(IFS=,; echo "${files[*]}")" \
  --benchmark_min_time="$min_time" --benchmark_repetitions=$((quick ? 1 : 5)) \
  --benchmark_report_aggregates_only=$((quick ? 0 : 1)) \
  --benchmark_out="$out/times.json" --benchmark_out_format=json | tee "$out/times.txt"
python3 "$root/bench/ratios.py" "$out/times.json" | tee "$out/ratios.txt"

# --- deterministic counts: opening, seeking, landing error, peak heap ---------
for f in "${files[@]}"; do
  "$bin/bench_counts" "$f" "$out/$(basename "$f" .ogg)"
done | tee "$out/counts.txt"

# --- instructions (callgrind) -------------------------------------------------
for f in "$main" "$cache/managed112-5min.ogg"; do
  "$root/bench/callgrind.sh" "$bin/bench_workload" "$f"
done | tee "$out/instructions.txt"

# --- picture ------------------------------------------------------------------
gnuplot -e "prefix='$out/q3-5min'; output='$out/seek-q3-5min.png'" "$root/bench/seek_plot.gp"
gnuplot -e "prefix='$out/q10-5min'; output='$out/seek-q10-5min.png'" "$root/bench/seek_plot.gp"
echo "bench.sh: results in $out"
