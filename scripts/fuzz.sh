#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (ASan and UBSan), replays the
# committed regression inputs, then fuzzes each target for a bounded time from
# the seed corpus made at build time. The build is the preset fuzz, in
# build/fuzz.
# Usage: scripts/fuzz.sh
# FUZZ_SECONDS: seconds per target (default 90).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-90}
targets=(demux_fuzzer probe_fuzzer tool_fuzzer)

"$root/scripts/install.sh" linux-x64 fuzz

start=$(date +%s)
(cd "$root" && cmake --preset fuzz && cmake --build --preset fuzz)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Leaks of libvorbisfile's own on a failed opening are not the targets'.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -timeout: one input running longer fails the stage as a finding (its
# artifact is kept) instead of hanging it. The demuxer bounds each entry call's
# work; the slowest inputs within that bound (sixteen calls against a host
# claiming 2^40 bytes) take about a second here under the sanitizers.
# -report_slow_units: inputs over a second are logged as "Slowest unit".
# -entropic_scale_per_exec_time: inputs that run to the bound (a few hundred
# milliseconds each) are mutated less often than fast ones of the same worth,
# which keeps the execution rate useful.
options=(-max_len=32768 -timeout=10 -report_slow_units=1 -entropic_scale_per_exec_time=1
         -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/fuzz/ogg.dict")

# libvorbisfile's leaks through libvorbis show its frames only to the full
# unwinder: tool_fuzzer, which opens files with it, takes that one.
lsan_options() {
  if [[ $1 == tool_fuzzer ]]; then echo "$LSAN_OPTIONS:fast_unwind_on_malloc=0"; else echo "$LSAN_OPTIONS"; fi
}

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
    LSAN_OPTIONS=$(lsan_options "$t") "$build/bin/$t" "${options[@]}" -runs=0 "$replay" \
      2>"$build/fuzz/$t-replay.log" ||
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
  # The wall-clock cap is a last guard: libFuzzer stops itself after
  # -max_total_time, and -timeout ends any one input.
  if ! LSAN_OPTIONS=$(lsan_options "$t") timeout --kill-after=30 $((seconds + 300)) "$build/bin/$t" "${options[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$log" 2>&1; then
    status=1
    tail -60 "$log"
    echo "fuzz: $t stopped on an input, kept in $artifacts; add it to the regression set with"
    echo "      xxd -p <artifact> > fuzz/regressions/$t/<name>.hex"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  slowest=$(sed -n 's/^Slowest unit: \([0-9]*\) s.*/\1/p' "$log" | tail -1)
  echo "fuzz: $t: ${runs:-?} executions (${rate:-?}/s), corpus $(find "$corpus" -type f | wc -l)" \
    "files, $(du -sk "$corpus" | cut -f1) KiB, slowest input ${slowest:-<1} s"
done
echo "fuzz: done in $(($(date +%s) - start)) s"
exit $status
