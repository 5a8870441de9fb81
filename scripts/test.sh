#!/usr/bin/env bash
# The README's test command: on a fresh Debian machine, as root, installs
# what each target needs, builds, and runs every test on all three targets:
# 32-bit Linux, 32-bit Windows under Wine, then 64-bit Linux, whose ctest
# summary ends the output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/test-target.sh" linux-x86
"$root/scripts/test-target.sh" win32

"$root/scripts/install-linux-x64.sh"
build=$root/build/linux-x64
(cd "$root" && cmake --preset linux-x64 -B "$build" -DOGGDEMUX_BUILD_BENCH=ON)
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
