#!/usr/bin/env bash
# Checks that the targets agree byte for byte on what their tests wrote for
# comparison: every file under <build-dir>/agreement/ of the first build
# directory must exist, with the same bytes, in each of the others (and the
# others may hold no file the first lacks).
# Usage: scripts/compare-targets.sh BUILD-DIR BUILD-DIR...
#   e.g. scripts/compare-targets.sh build/linux-x64 build/linux-x86 build/win32
set -euo pipefail
(($# >= 2)) || {
  echo "usage: $0 BUILD-DIR BUILD-DIR..." >&2
  exit 2
}
reference=$1
shift

list() { (cd "$1/agreement" 2>/dev/null && find . -type f | LC_ALL=C sort) || true; }

files=$(list "$reference")
if [[ -z $files ]]; then
  echo "compare-targets: $reference/agreement holds no file to compare" >&2
  exit 1
fi

passed=0
failed=0
for other in "$@"; do
  if [[ $(list "$other") != "$files" ]]; then
    echo "FAILED: $other/agreement does not hold the same files as $reference/agreement"
    diff <(echo "$files") <(list "$other") || true
    failed=$((failed + 1))
  fi
  while IFS= read -r file; do
    if [[ -f $other/agreement/$file ]] && cmp -s "$reference/agreement/$file" "$other/agreement/$file"; then
      passed=$((passed + 1))
    else
      echo "FAILED: ${file#./} differs between $reference and $other"
      if [[ -f $other/agreement/$file ]]; then
        diff "$reference/agreement/$file" "$other/agreement/$file" | head -n 20 || true
      fi
      failed=$((failed + 1))
    fi
  done <<<"$files"
done
echo "compare-targets: $passed passed, $failed failed"
((failed == 0))
