#!/usr/bin/env bash
# Checks that the targets' builds of ogghost agree byte for byte: each runs
# `ogghost --json info|packets|seek FILE` and `ogghost decode FILE -o OUT.wav`
# on the same files, and every output must equal the first build's. The one
# allowance: 32-bit Linux links Debian's i386 libvorbis, which computes in x87
# precision, so its decoded samples may be one step off (the count is shown);
# the Windows build's libvorbis is built for SSE2 and must match exactly. The files are the first build's built-in
# example, and the .ogg files in --inputs DIR if given. The files are made
# once, by one build: an encoder's output differs between targets (floating
# point), the plug-in's description of given bytes must not. Each command
# also runs with no file, on each build's own example: every target ships the
# one the 64-bit Linux build makes (tools/ogghost/CMakeLists.txt). One more
# file is made here: the example, zeros to past 4 GiB (a hole: the file is
# sparse, and removed at the end), then the example again, so that offsets
# past 32 bits are compared too.
#
# Usage: scripts/compare-targets.sh [--inputs DIR] BUILD-DIR BUILD-DIR...
#   e.g. scripts/compare-targets.sh build/linux-x64 build/linux-x86 build/win32
# Each BUILD-DIR must hold a built ogghost (scripts/test-target.sh
# --build-only TARGET makes one). A build whose tool is ogghost.exe runs it
# under Wine (cmake/wine-run.sh). Outputs are kept in BUILD-DIR/agreement/.
# A run that fails or prints nothing is a failure of its own, whatever the
# other builds print: the same failure everywhere is no agreement. Exit 0
# when every run succeeded and every output agreed, 1 otherwise, 2 for a bad
# command line.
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
builds=()
for build in "$@"; do
  if [[ ! -x $build/bin/ogghost && ! -x $build/bin/ogghost.exe ]]; then
    echo "compare-targets: no ogghost in $build: build it first" \
      "(scripts/test-target.sh --build-only TARGET)" >&2
    exit 1
  fi
  builds+=("$(cd "$build" && pwd)")
done
reference=${builds[0]}

files=("$reference/bin/ogghost-example.ogg")
if [[ -n $inputs ]]; then
  # An empty or missing folder means the inputs were never made.
  found=$(find "$inputs" -name '*.ogg' 2>/dev/null | LC_ALL=C sort) || found=
  [[ -n $found ]] || {
    echo "compare-targets: no .ogg files in $inputs" >&2
    exit 1
  }
  while IFS= read -r f; do files+=("$f"); done <<<"$found"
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

# Wine's server is stopped for every Windows build, on every way out.
stop_wine() {
  local build
  for build in "${builds[@]}"; do
    [[ -x $build/bin/ogghost.exe ]] && "$root/cmake/wine-run.sh" "$build/wine" --stop
  done
  return 0
}

# The files are copied to one folder and named there without a path, so
# every build is handed the same name (and the JSON shows the same name).
work=$(mktemp -d)
trap 'stop_wine; rm -rf "$work"' EXIT
for f in "${files[@]}"; do
  cp "$f" "$work/"
done
past=$work/past-4-gib.ogg
cp "${files[0]}" "$past"
truncate -s 4300000000 "$past"
cat "${files[0]}" >>"$past"
files+=("$past")

# Whether a build links an x87 libvorbis: the 32-bit Linux one.
x87_build() { grep -q '^CMAKE_TOOLCHAIN_FILE:.*/linux-x86\.cmake$' "$1/CMakeCache.txt" 2>/dev/null; }
# The number of 16-bit words in which two files of one size differ, when
# none differs by more than 1; fails otherwise.
one_step_apart() { # file file
  [[ $(stat -c %s "$1") == $(stat -c %s "$2") ]] || return 1
  paste <(od -An -v -td2 -w2 "$1") <(od -An -v -td2 -w2 "$2") |
    awk '{ d = $1 - $2; if (d < -1 || d > 1) exit 1; if (d) n++ } END { print n + 0 }'
}
# Runs one command of a build on a file, its output into the build's
# agreement/ folder as `out`: the JSON, or the WAV file decode writes.
# An empty name runs the command with no file: on each build's own built-in
# example, which must be the same file everywhere.
run_command() { # build command name out
  local build=$1 command=$2 name=$3 out=$4
  local file=()
  [[ -n $name ]] && file=("$name")
  if [[ $command == decode ]]; then
    (cd "$work" && rm -f "$out" && ogghost "$build" decode "${file[@]}" -o "$out" >/dev/null &&
      mv "$out" "$build/agreement/$out")
  else
    (cd "$work" && ogghost "$build" --json "$command" "${file[@]}") >"$build/agreement/$out"
  fi
}

passed=0
failed=0
for build in "${builds[@]}"; do
  rm -rf "$build/agreement"
  mkdir -p "$build/agreement"
done
for f in "${files[@]}" ""; do
  name=$(basename "$f")
  stem=${name%.ogg}
  [[ -z $name ]] && stem=no-file
  for command in info packets seek decode; do
    out=$stem.$command.json
    [[ $command == decode ]] && out=$stem.wav
    ran=1
    for build in "${builds[@]}"; do
      status=0
      run_command "$build" "$command" "$name" "$out" || status=$?
      if ((status != 0)) || [[ ! -s $build/agreement/$out ]]; then
        echo "FAILED: $build: ogghost $command ${name:-(no file)}" \
          "$( ((status)) && echo "exited $status" || echo "printed nothing")"
        ran=0
      fi
    done
    # Outputs of a failed run are not compared: the failure is counted once.
    if ((ran == 0)); then
      failed=$((failed + 1))
      continue
    fi
    for build in "${builds[@]:1}"; do
      a=$reference/agreement/$out b=$build/agreement/$out
      if cmp -s "$a" "$b"; then
        passed=$((passed + 1))
      elif [[ $command == decode ]] && x87_build "$build" && count=$(one_step_apart "$a" "$b"); then
        echo "compare-targets: $out: $build (x87 libvorbis) is one step off in $count samples"
        passed=$((passed + 1))
      else
        echo "FAILED: $out differs between $reference and $build"
        if [[ $command == decode ]]; then
          cmp "$a" "$b" | head -n 3 || true
        else
          diff "$a" "$b" | head -n 10 || true
        fi
        failed=$((failed + 1))
      fi
    done
  done
done
echo "compare-targets: $passed passed, $failed failed"
((failed == 0))
