#!/usr/bin/env bash
# Builds the plug-in, our media-description library and the many-threads
# test with ThreadSanitizer, and runs that test: demuxers on many threads,
# over the same file and different files, share nothing. Only what the test
# needs is built, so the stage stays cheap.
# Usage: scripts/test-thread-sanitizer.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/thread-sanitizer}

"$root/scripts/install.sh" linux-x64
start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOGGDEMUX_SANITIZE=thread -DOGGDEMUX_BUILD_TOOLS=OFF
cmake --build "$build" --parallel --target concurrency_tests

# A report is an error: the first one stops the program with a failure.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$build/bin/concurrency_tests"
echo "test-thread-sanitizer: done in $(($(date +%s) - start)) s"
