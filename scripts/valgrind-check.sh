#!/usr/bin/env bash
# Runs the plug-in under valgrind's memcheck on a plain build: the command-line
# host's verify over its built-in example (when the tool is built), then the
# test programs. Any error or leak fails the run. The build is the preset
# valgrind, in build/valgrind.
# Usage: scripts/valgrind-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/valgrind

"$root/scripts/install.sh" linux-x64 valgrind

start=$(date +%s)
(cd "$root" && cmake --preset valgrind && cmake --build --preset valgrind)

# Test programs that replace allocation functions to make them fail keep
# their replacements (nouserintercepts); memcheck still sees every block
# through the C library's allocator underneath.
# shellcheck disable=SC2054 # the commas are inside option values
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --track-origins=yes --soname-synonyms=somalloc=nouserintercepts
          --suppressions="$root/tests/valgrind.supp")
status=0
run() {
  echo "valgrind-check: $*"
  "${memcheck[@]}" "$@" >"$build/valgrind-last.log" 2>&1 || { status=1; tail -60 "$build/valgrind-last.log"; }
}

if [[ -x "$build/bin/ogghost" ]]; then
  run "$build/bin/ogghost" verify
else
  echo "valgrind-check: no ogghost in this build; its verify run is skipped"
fi
for t in core_unit_tests unit_tests end_to_end_tests; do
  [[ -x "$build/bin/$t" ]] && run "$build/bin/$t"
done
# The allocation sweep forks a child per failure point and replaces the C
# allocator, the byte-flip sweep runs thousands of roads and the work bounds
# read hundreds of megabytes; the rest of the reliability tests run under
# memcheck.
if [[ -x "$build/bin/reliability_tests" ]]; then
  run "$build/bin/reliability_tests" --gtest_filter='-*EachAllocationOfThePlugIn*:*EveryHeaderByteFlippedInTurn:WorkBounds.*'
fi
echo "valgrind-check: done in $(($(date +%s) - start)) s"
exit $status
