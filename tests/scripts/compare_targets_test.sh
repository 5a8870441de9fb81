#!/usr/bin/env bash
# scripts/compare-targets.sh over stand-in builds whose ogghost is a small
# script: agreement passes, and nothing else does. A failed run on every
# target prints the same thing everywhere, so a comparison of outputs alone
# would call it agreement.
# Usage: tests/scripts/compare_targets_test.sh   (exit 0 when every case holds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build folder whose bin/ogghost prints BODY and exits STATUS.
stand_in() { # dir body status
  mkdir -p "$1/bin"
  printf '#!/bin/sh\nprintf %%s %q\nexit %s\n' "$2" "$3" >"$1/bin/ogghost"
  chmod +x "$1/bin/ogghost"
  printf 'OggS' >"$1/bin/ogghost-example.ogg"
}

failures=0
# case: expected exit status, what the output must hold, then the two builds
# as body:status pairs ("-" for a build folder without ogghost).
check() { # name expected pattern first second
  local name=$1 expected=$2 pattern=$3 dir=$work/$1 status=0 i=0 spec
  for spec in "$4" "$5"; do
    i=$((i + 1))
    if [[ $spec == - ]]; then mkdir -p "$dir/$i"; else stand_in "$dir/$i" "${spec%:*}" "${spec##*:}"; fi
  done
  "$root/scripts/compare-targets.sh" "$dir/1" "$dir/2" >"$dir/out" 2>&1 || status=$?
  if ((status != expected)) || ! grep -q -- "$pattern" "$dir/out"; then
    echo "FAILED: $name: exit $status (expected $expected), output:"
    sed 's/^/  /' "$dir/out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check agreement 0 '3 passed, 0 failed' '{"a": 1}:0' '{"a": 1}:0'
check same-failure-everywhere 1 'exited 1' '{"error": 1}:1' '{"error": 1}:1'
check failure-on-one-target 1 'exited 3' '{"a": 1}:0' '{"a": 1}:3'
check silent-success 1 'printed nothing' ':0' ':0'
check different-output 1 'differs between' '{"a": 1}:0' '{"a": 2}:0'
check missing-tree 1 'no ogghost in' '{"a": 1}:0' '-'
((failures == 0))
