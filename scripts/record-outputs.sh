#!/usr/bin/env bash
# Records ogghost's outputs anew into tests/end_to_end/expected/, after a
# deliberate change of what the tool prints or writes: one text file per run
# (the command, its exit status, standard output and error, and the files it
# wrote by size and hash). linux-x64's outputs are the reference; each other
# target's folder (expected/linux-x86/, expected/win32/) keeps only the runs
# whose output differs there, so the reference is recorded first.
#
# Usage: scripts/record-outputs.sh [TARGET...]   (default: linux-x64 linux-x86 win32)
# Builds what each target needs (scripts/test-target.sh --build-only), runs
# ogghost_output_test.cpp in its recording mode, and ends with git's summary
# of what changed: read the change with `git diff tests/end_to_end/expected`
# before committing it. Exit 0 when every target recorded, 1 otherwise, 2 for
# an unknown target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

targets=("$@")
((${#targets[@]})) || targets=(linux-x64 linux-x86 win32)
for target in "${targets[@]}"; do
  case $target in
    linux-x64 | linux-x86 | win32) ;;
    *)
      echo "$0: unknown target '$target' (linux-x64, linux-x86 or win32)" >&2
      exit 2
      ;;
  esac
done

for target in "${targets[@]}"; do
  scripts/test-target.sh --build-only "$target" >/dev/null
  # The test records instead of comparing, and says so as a skip.
  OGGHOST_RECORD_OUTPUTS=1 ctest --preset "$target" -R '^OgghostOutput\.' -V |
    grep -E 'recorded [0-9]+ files' || {
    echo "$0: $target recorded nothing" >&2
    exit 1
  }
done
git status --short -- tests/end_to_end/expected
