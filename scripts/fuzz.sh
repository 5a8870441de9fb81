#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (ASan and UBSan), replays the
# committed regression inputs, then fuzzes each target for a bounded time from
# the seed corpus made at build time.
# Usage: scripts/fuzz.sh [build-dir]
# FUZZ_SECONDS: seconds per target (default 90).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-90}
targets=(demux_fuzzer probe_fuzzer)

"$root/scripts/install.sh" linux-x64 fuzz

start=$(date +%s)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOGGDEMUX_FUZZ=ON -DOGGDEMUX_BUILD_TESTS=OFF -DOGGDEMUX_BUILD_TOOLS=OFF
cmake --build "$build" --parallel --target "${targets[@]}" fuzz_seeds

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=32768 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -dict="$root/fuzz/ogg.dict")

# The regression set: every input a run ever stopped on, kept as hex text.
for t in "${targets[@]}"; do
  replay="$build/fuzz/regressions/$t"
  rm -rf "$replay" && mkdir -p "$replay"
  shopt -s nullglob
  for hex in "$root/fuzz/regressions/$t"/*.hex; do
    xxd -r -p "$hex" "$replay/$(basename "$hex" .hex)"
  done
  shopt -u nullglob
  count=$(find "$replay" -type f | wc -l)
  echo "fuzz: replaying $count regression inputs of $t"
  if ((count)); then
    "$build/bin/$t" "${options[@]}" -runs=0 "$replay" 2>"$build/fuzz/$t-replay.log" ||
      { tail -40 "$build/fuzz/$t-replay.log"; exit 1; }
  fi
done

status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$t"
  artifacts="$build/fuzz/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  seeds="$build/fuzz/seeds/${t%_fuzzer}"
  log="$build/fuzz/$t.log"
  echo "fuzz: $t for $seconds s"
  if ! "$build/bin/$t" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts" \
    "$corpus" "$seeds" >"$log" 2>&1; then
    status=1
    tail -60 "$log"
    echo "fuzz: $t stopped on an input, kept in $artifacts; add it to the regression set with"
    echo "      xxd -p <artifact> > fuzz/regressions/$t/<name>.hex"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "fuzz: $t: ${runs:-?} executions, corpus $(find "$corpus" -type f | wc -l) files," \
    "$(du -sk "$corpus" | cut -f1) KiB"
done
echo "fuzz: done in $(($(date +%s) - start)) s"
exit $status
