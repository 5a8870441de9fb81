#!/usr/bin/env bash
# scripts/test.sh's stages, run in a copy of the scripts folder whose stage
# scripts are stand-ins that log their call and fail when told: every stage
# named runs even after one fails, a stage ends at its first failing command,
# and the table's last line counts the stages.
# Usage: tests/scripts/test_stages_test.sh   (exit 0 when every case holds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts"
cp "$root/scripts/test.sh" "$work/scripts/"
# Each stand-in logs "name args" and exits 1 when its call is in $FAIL.
for script in test-target.sh test-package.sh test-sanitizers.sh test-thread-sanitizer.sh fuzz.sh \
  valgrind-check.sh make-ogg-files.sh compare-targets.sh; do
  cat >"$work/scripts/$script" <<STAND_IN
#!/usr/bin/env bash
call="$script\${*:+ \$*}"
echo "\$call" >>"\$CALLS"
[[ ",\${FAIL-}," != *",\$call,"* ]]
STAND_IN
  chmod +x "$work/scripts/$script"
done

failures=0
# Runs test.sh with ARGS and FAIL; checks its exit status, its last line and
# the stand-ins it called, in order.
check() { # name fail expected-status expected-last-line expected-calls args...
  local name=$1 fail=$2 expected=$3 last=$4 calls=$5 status=0
  shift 5
  : >"$work/calls"
  CALLS=$work/calls FAIL=$fail "$work/scripts/test.sh" "$@" >"$work/out" 2>&1 || status=$?
  local got_last got_calls
  got_last=$(tail -n 1 "$work/out")
  got_calls=$(paste -sd'|' "$work/calls")
  if ((status != expected)) || [[ $got_last != "$last" || $got_calls != "$calls" ]]; then
    echo "FAILED: $name: exit $status (expected $expected)"
    echo "  last line: '$got_last' (expected '$last')"
    echo "  calls:     '$got_calls'"
    echo "  expected:  '$calls'"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

all="test-target.sh linux-x86|test-target.sh win32|test-package.sh|test-sanitizers.sh"
all+="|test-thread-sanitizer.sh|fuzz.sh|valgrind-check.sh"
compare="test-target.sh --build-only linux-x64|test-target.sh --build-only linux-x86"
compare+="|test-target.sh --build-only win32|make-ogg-files.sh"
compare_run="$compare --ogghost ${work}/build/linux-x64/bin/ogghost compare ${work}/build/linux-x64/compare-inputs"
compare_run+="|compare-targets.sh --inputs ${work}/build/linux-x64/compare-inputs ${work}/build/linux-x64"
compare_run+=" ${work}/build/linux-x86 ${work}/build/win32"

check every-stage-passes "" 0 "9 passed, 0 failed" "$all|$compare_run|test-target.sh linux-x64"
check a-failure-hides-nothing "test-target.sh linux-x86,fuzz.sh" 1 "7 passed, 2 failed" \
  "$all|$compare_run|test-target.sh linux-x64"
# The compare stage stops at the build that failed, and the last stage still runs.
check a-stage-ends-at-its-first-failure "test-target.sh --build-only linux-x86" 1 \
  "1 passed, 1 failed" \
  "test-target.sh --build-only linux-x64|test-target.sh --build-only linux-x86|test-target.sh linux-x64" \
  compare linux-x64
check one-stage "" 0 "1 passed, 0 failed" "test-sanitizers.sh" sanitize
check unknown-stage "" 2 "usage: $work/scripts/test.sh [STAGE...] | --list   (stages: linux-x86 win32 package sanitize thread-sanitize fuzz valgrind compare linux-x64)" "" sanitize nonsense
((failures == 0))
