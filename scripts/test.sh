#!/usr/bin/env bash
# The README's test command. On a fresh Debian machine, as root, it installs
# what each stage needs, builds, and runs every test, stage by stage:
#   linux-x86        32-bit Linux (-m32): build and the suite
#   win32            32-bit Windows (mingw-w64): build and the suite under Wine
#   package          the Windows release zip: built twice and compared, then
#                    checked
#   sanitize         the suite under AddressSanitizer and
#                    UndefinedBehaviorSanitizer
#   thread-sanitize  demuxers on many threads under ThreadSanitizer
#   fuzz             the fuzz targets for a bounded time, the regression set
#                    replayed
#   valgrind         memcheck over ogghost verify and the test programs
#   compare          the three targets' ogghost output compared byte for byte
#                    (builds the trees it needs)
#   linux-x64        64-bit Linux: build and the suite, with the lint tests
#
# Usage: scripts/test.sh [STAGE...]   every stage in that order when none is named
#        scripts/test.sh --list       the stages' names
# Every stage named runs, whether or not one before it failed; each prints a
# line when it starts and when it ends. The output ends with a table of the
# stages, their results and times, and "N passed, M failed". Exit 0 when every
# stage passed, 1 when one failed, 2 for an unknown stage.
# FUZZ_SECONDS sets the seconds per fuzz target (default 90).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scripts=$root/scripts

stages=(linux-x86 win32 package sanitize thread-sanitize fuzz valgrind compare linux-x64)

stage_linux_x86() { "$scripts/test-target.sh" linux-x86; }
stage_win32() { "$scripts/test-target.sh" win32; }
stage_package() { "$scripts/test-package.sh"; }
stage_sanitize() { "$scripts/test-sanitizers.sh"; }
stage_thread_sanitize() { "$scripts/test-thread-sanitizer.sh"; }
stage_fuzz() { "$scripts/fuzz.sh"; }
stage_valgrind() { "$scripts/valgrind-check.sh"; }
stage_linux_x64() { "$scripts/test-target.sh" linux-x64; }

# The three targets describe the same bytes the same way, byte for byte. A
# tree an earlier stage built is only brought up to date.
stage_compare() {
  local target
  for target in linux-x64 linux-x86 win32; do
    "$scripts/test-target.sh" --build-only "$target"
  done
  local build=$root/build/linux-x64
  "$scripts/make-ogg-files.sh" --ogghost "$build/bin/ogghost" compare "$build/compare-inputs"
  "$scripts/compare-targets.sh" --inputs "$build/compare-inputs" \
    "$build" "$root/build/linux-x86" "$root/build/win32"
}

usage() {
  echo "usage: $0 [STAGE...] | --list   (stages: ${stages[*]})" >&2
  exit 2
}

# Returns 0 when NAME is one of the stages.
is_stage() {
  local stage
  for stage in "${stages[@]}"; do [[ $stage == "$1" ]] && return 0; done
  return 1
}

chosen=()
for arg in "$@"; do
  case $arg in
    --list)
      printf '%s\n' "${stages[@]}"
      exit 0
      ;;
    -h | --help) usage ;;
    *)
      is_stage "$arg" || {
        echo "$0: unknown stage '$arg'" >&2
        usage
      }
      chosen+=("$arg")
      ;;
  esac
done
((${#chosen[@]})) || chosen=("${stages[@]}")

# Each stage runs in a subshell of its own with errexit on, so that its first
# failing command ends it and only it. errexit is off around the subshell:
# on the left of || it would be ignored inside it too.
results=()
passed=0
failed=0
for stage in "${chosen[@]}"; do
  echo "==> test.sh: $stage: started at $(date -u +%H:%M:%S)"
  start=$SECONDS
  set +e
  (
    set -e
    "stage_${stage//-/_}"
  )
  status=$?
  set -e
  seconds=$((SECONDS - start))
  if ((status == 0)); then
    result=passed
    passed=$((passed + 1))
  else
    result="failed ($status)"
    failed=$((failed + 1))
  fi
  echo "==> test.sh: $stage: $result in $seconds s"
  results+=("$(printf '%-16s %-12s %6d s' "$stage" "$result" "$seconds")")
done

echo
printf '%-16s %-12s %8s\n' stage result time
printf '%s\n' "${results[@]}"
echo "$passed passed, $failed failed"
((failed == 0))
