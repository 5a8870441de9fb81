#!/usr/bin/env bash
# Checks that the targets' builds of ogghost agree byte for byte: each runs
# `ogghost --json info|packets|seek FILE` on the same files, and every output
# must equal the first build's. The files are the first build's built-in
# example, and the .ogg files in --inputs DIR if given. The files are made
# once, by one build: an encoder's output differs between targets (floating
# point), the plug-in's description of given bytes must not.
#
# Usage: scripts/compare-targets.sh [--inputs DIR] BUILD-DIR BUILD-DIR...
#   e.g. scripts/compare-targets.sh build/linux-x64 build/linux-x86 build/win32
# A build whose tool is ogghost.exe runs it under Wine (cmake/wine-run.sh).
# Outputs are kept in BUILD-DIR/agreement/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

inputs=""
if [[ ${1-} == --inputs ]]; then
  inputs=$2
  shift 2
fi
(($# >= 2)) || {
  echo "usage: $0 [--inputs DIR] BUILD-DIR BUILD-DIR..." >&2
  exit 2
}
builds=("$@")
reference=${builds[0]}

files=("$reference/bin/ogghost-example.ogg")
if [[ -n $inputs ]]; then
  while IFS= read -r f; do files+=("$f"); done < <(find "$inputs" -name '*.ogg' | LC_ALL=C sort)
fi
for f in "${files[@]}"; do
  [[ -f $f ]] || {
    echo "compare-targets: no file $f" >&2
    exit 1
  }
done

ogghost() { # build-dir args...
  local build=$1
  shift
  if [[ -x $build/bin/ogghost.exe ]]; then
    "$root/cmake/wine-run.sh" "$build/wine" "$build/bin/ogghost.exe" "$@"
  else
    "$build/bin/ogghost" "$@"
  fi
}

# The files are copied to one folder and named there without a path, so
# every build is handed the same name (and the JSON shows the same name).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "${files[@]}"; do
  cp "$f" "$work/"
done

passed=0
failed=0
for build in "${builds[@]}"; do
  build=$(cd "$build" && pwd)
  rm -rf "$build/agreement"
  mkdir -p "$build/agreement"
done
for f in "${files[@]}"; do
  name=$(basename "$f")
  for command in info packets seek; do
    out=${name%.ogg}.$command.json
    for build in "${builds[@]}"; do
      build=$(cd "$build" && pwd)
      (cd "$work" && ogghost "$build" --json "$command" "$name") >"$build/agreement/$out" ||
        echo "compare-targets: $build: ogghost --json $command $name failed" >&2
    done
    for build in "${builds[@]:1}"; do
      if cmp -s "$reference/agreement/$out" "$build/agreement/$out"; then
        passed=$((passed + 1))
      else
        echo "FAILED: $out differs between $reference and $build"
        diff "$reference/agreement/$out" "$build/agreement/$out" | head -n 10 || true
        failed=$((failed + 1))
      fi
    done
  done
done
if [[ -x ${builds[-1]}/bin/ogghost.exe ]]; then
  "$root/cmake/wine-run.sh" "${builds[-1]}/wine" --stop
fi
echo "compare-targets: $passed passed, $failed failed"
((failed == 0))
