#!/usr/bin/env bash
# Installs what one target needs, configures, builds and runs its tests, with
# the CMake presets of the target's name (build/<target>).
# Usage: scripts/test-target.sh [--build-only | --test-only] linux-x64|linux-x86|win32
#   linux-x64  64-bit Linux, the native build, with the benchmarks
#   linux-x86  32-bit Linux: -m32 with Debian's i386 libraries
#   win32      32-bit Windows: i686-w64-mingw32, the tests run under Wine
#   --build-only  install, configure and build, but run no test
#   --test-only   run the tests of a build made before
# Prints how long each step took (--test-only leaves that to ctest, so that
# its summary ends the output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 [--build-only | --test-only] linux-x64|linux-x86|win32"
build_steps=1
test_steps=1
case ${1-} in
  --build-only) test_steps=0 && shift ;;
  --test-only) build_steps=0 && shift ;;
esac
target=${1:?$usage}
build=$root/build/$target
cd "$root"

case $target in
  linux-x64 | linux-x86 | win32) ;;
  *)
    echo "$0: unknown target '$target' (linux-x64, linux-x86 or win32)" >&2
    exit 2
    ;;
esac

step_start=$SECONDS
times=()
step_done() {
  times+=("$1 $((SECONDS - step_start))s")
  step_start=$SECONDS
}

# ctest stops Wine's server after its run; this also covers a failed build.
[[ $target == win32 ]] && trap '"$root/cmake/wine-run.sh" "$build/wine" --stop' EXIT

if ((build_steps)); then
  # The 64-bit build also runs the interoperability checks and the lint.
  stages=(linux-x64)
  if [[ $target == linux-x64 ]]; then stages+=(interop lint); else stages+=("$target"); fi
  scripts/install.sh "${stages[@]}"
  # The preset finds the libraries where the script puts them by default.
  [[ $target == win32 ]] && scripts/build-mingw-deps.sh >/dev/null
  step_done install

  cmake --preset "$target"
  cmake --build --preset "$target"
  step_done build
fi

if ((test_steps)); then
  # Every test runs once: under Wine, only a crash of Wine's own process (not
  # of the test) runs a program again (cmake/wine-run.sh).
  ctest --preset "$target" --parallel "$(nproc)"
  step_done test
  ((build_steps)) || exit 0
fi

echo "test-target $target: ${times[*]}"
