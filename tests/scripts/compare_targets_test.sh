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

# A build folder whose bin/ogghost prints BODY and exits STATUS; as
# `decode [FILE] -o OUT` it writes DECODED (default: BODY) to OUT instead.
# With TOOLCHAIN, its CMake cache names that toolchain file.
stand_in() { # dir body status [decoded [toolchain]]
  mkdir -p "$1/bin"
  # shellcheck disable=SC2016 # the stand-in's own $1 and $4
  printf '#!/bin/sh\nif [ "$1" = decode ]; then\n  while [ $# -gt 1 ] && [ "$1" != -o ]; do shift; done\n  printf %%s %q >"$2"\nelse printf %%s %q; fi\nexit %s\n' \
    "${4-$2}" "$2" "$3" >"$1/bin/ogghost"
  chmod +x "$1/bin/ogghost"
  printf 'OggS' >"$1/bin/ogghost-example.ogg"
  if [[ -n ${5-} ]]; then
    echo "CMAKE_TOOLCHAIN_FILE:FILEPATH=/src/cmake/toolchains/$5.cmake" >"$1/CMakeCache.txt"
  fi
}

failures=0
# case: expected exit status, what the output must hold, then the two builds
# as body:status pairs ("-" for a build folder without ogghost).
check() { # name expected pattern first second
  local name=$1 expected=$2 pattern=$3 dir=$work/$1 status=0 i=0 build
  for build in "$4" "$5"; do
    i=$((i + 1))
    if [[ $build == - ]]; then
      mkdir -p "$dir/$i"
    elif [[ -n ${decoded-} ]]; then # decode writes "aaaa" on the first, $decoded on the second
      stand_in "$dir/$i" "${build%:*}" "${build##*:}" "$( ((i == 1)) && echo aaaa || echo "$decoded")" \
        "$( ((i == 2)) && echo "${toolchain-}")"
    else
      stand_in "$dir/$i" "${build%:*}" "${build##*:}"
    fi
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

# Four commands on the example and on the file past 4 GiB made from it, and
# the same four with no file.
check agreement 0 '12 passed, 0 failed' '{"a": 1}:0' '{"a": 1}:0'
check same-failure-everywhere 1 'exited 1' '{"error": 1}:1' '{"error": 1}:1'
check failure-on-one-target 1 'exited 3' '{"a": 1}:0' '{"a": 1}:3'
check silent-success 1 'printed nothing' ':0' ':0'
check different-output 1 'differs between' '{"a": 1}:0' '{"a": 2}:0'
check missing-tree 1 'no ogghost in' '{"a": 1}:0' '-'
# decode's samples: "aaaa" and "baaa" are 16-bit words one step apart, "caaa"
# two. Only a 32-bit Linux build (x87 libvorbis) may be one step off.
decoded=baaa toolchain=linux-x86 check x87-one-step 0 'one step off in 1 samples' \
  '{"a": 1}:0' '{"a": 1}:0'
decoded=caaa toolchain=linux-x86 check x87-two-steps 1 'ogghost-example.wav differs' \
  '{"a": 1}:0' '{"a": 1}:0'
decoded=baaa toolchain=i686-w64-mingw32 check sse-one-step 1 'ogghost-example.wav differs' \
  '{"a": 1}:0' '{"a": 1}:0'
((failures == 0))
