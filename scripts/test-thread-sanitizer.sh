#!/usr/bin/env bash
# Builds the plug-in, our media-description library and the many-threads
# test with ThreadSanitizer, and runs that test: demuxers on many threads,
# over the same file and different files, share nothing. Only what the test
# needs is built (the preset thread-sanitize, in build/thread-sanitize), so the
# stage stays cheap.
# Usage: scripts/test-thread-sanitizer.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/thread-sanitize
cd "$root"

scripts/install.sh linux-x64
start=$(date +%s)
cmake --preset thread-sanitize
cmake --build --preset thread-sanitize

# A report is an error: the first one stops the program with a failure.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$build/bin/concurrency_tests"
echo "test-thread-sanitizer: done in $(($(date +%s) - start)) s"
