#!/usr/bin/env bash
# cmake/BuildCommit.cmake on checkouts of its own: the product version names
# the commit's hash, tagged or not, says ".dirty" for a checkout with changes,
# takes OGGDEMUX_COMMIT from the environment, and says "unknown" outside git.
# Usage: tests/scripts/build_commit_test.sh   (exit 0 when every case holds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset OGGDEMUX_COMMIT

repo=$work/repo
mkdir -p "$repo" "$work/not-git"
git -C "$repo" init -q
echo one >"$repo/file"
git -C "$repo" add file
git -C "$repo" -c user.name=t -c user.email=t@t commit -q -m one
hash=$(git -C "$repo" rev-parse HEAD)

failures=0
check() { # name source-dir expected [VAR=value for the environment]
  local name=$1 source=$2 expected=$3 shown
  shift 3
  rm -f "$work/out.h"
  env "$@" cmake -DVERSION=1.1.0 -DSOURCE_DIR="$source" -DOUTPUT="$work/out.h" \
    -P "$root/cmake/BuildCommit.cmake"
  shown=$(sed -n 's/^#define OGGDEMUX_PRODUCT_VERSION "\(.*\)"$/\1/p' "$work/out.h")
  if [[ $shown == "$expected" ]]; then
    echo "ok: $name: $shown"
  else
    echo "FAILED: $name: $shown, expected $expected"
    failures=$((failures + 1))
  fi
}

check "a commit" "$repo" "1.1.0+g$hash"
git -C "$repo" -c user.name=t -c user.email=t@t tag -a v1.1.0 -m release
check "a commit with a release tag" "$repo" "1.1.0+g$hash"
git -C "$repo" tag 1.1.0
check "a commit with a tag of hexadecimal digits and dots" "$repo" "1.1.0+g$hash"
echo two >"$repo/file"
check "changes not committed" "$repo" "1.1.0+g$hash.dirty"
check "the environment's commit" "$work/not-git" "1.1.0+g${hash}.dirty" OGGDEMUX_COMMIT="$hash-dirty"
check "no git checkout" "$work/not-git" "1.1.0+unknown"

((failures == 0))
