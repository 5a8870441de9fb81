#!/usr/bin/env bash
# The README's test command. On a fresh Debian machine, as root, it installs
# what each stage needs, builds, and runs every test:
#   1. 32-bit Linux (-m32) and 32-bit Windows (mingw-w64, under Wine), then
#      the Windows release zip: built twice and compared, then checked;
#   2. the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the fuzz targets for a bounded time, with the regression set replayed;
#   4. 64-bit Linux, built as scripts/test-target.sh linux-x64 builds it:
#      valgrind's memcheck, the three targets' ogghost output compared byte
#      for byte, then the suite, whose ctest summary ends the output.
# FUZZ_SECONDS sets the seconds per fuzz target (default 90).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/test-target.sh" linux-x86
"$root/scripts/test-target.sh" win32
"$root/scripts/test-package.sh" # the release zip: reproducible, complete, working
"$root/scripts/test-sanitizers.sh"
"$root/scripts/test-thread-sanitizer.sh"
"$root/scripts/fuzz.sh"

build=$root/build/linux-x64
"$root/scripts/test-target.sh" --build-only linux-x64 "$build"
"$root/scripts/valgrind-check.sh" "$build"
# The three targets describe the same bytes the same way, byte for byte.
"$root/scripts/make-ogg-files.sh" --ogghost "$build/bin/ogghost" compare "$build/compare-inputs"
"$root/scripts/compare-targets.sh" --inputs "$build/compare-inputs" \
  "$build" "$root/build/linux-x86" "$root/build/win32"
"$root/scripts/test-target.sh" --test-only linux-x64 "$build"
