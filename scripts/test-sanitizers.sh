#!/usr/bin/env bash
# Builds the plug-in and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, the first report ending the program, and runs
# the whole test suite: the preset sanitize, built in build/sanitize.
# Usage: scripts/test-sanitizers.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install.sh linux-x64 interop
start=$(date +%s)
cmake --preset sanitize
cmake --build --preset sanitize

# Leaks are errors; a sanitizer report stops the process with a failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset sanitize --parallel "$(nproc)"
echo "test-sanitizers: done in $(($(date +%s) - start)) s"
