#!/usr/bin/env bash
# Installs the Debian packages of the stages it is given, as root:
#   scripts/install.sh STAGE...      e.g. scripts/install.sh linux-x64 interop
# Every script that needs packages calls this with its stages. Each stage
# prints one line; apt's own output goes to build/install/STAGE.log, shown
# only when a step fails. Packages already present are left alone, so a
# second run is quick, needs no network and needs no root.
#
# The table below is the only list of packages. A new stage is one line in
# it: the stage's name, then its packages (name, or name:arch for a foreign
# architecture, which is then enabled). The word @deb-src in a line enables
# the source entries `apt-get source` needs. A stage lists what it needs
# beyond linux-x64, which every build stage is installed with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

table() {
  cat <<'EOF'
linux-x64   build-essential cmake ninja-build pkg-config libogg-dev libvorbis-dev googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libfmt-dev
interop     vorbis-tools sox libsox-fmt-all ffmpeg
lint        clang-format-14 shellcheck
linux-x86   gcc-multilib g++-multilib libogg-dev:i386 libvorbis-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libfmt-dev:i386
win32       dpkg-dev mingw-w64 binutils-mingw-w64-i686 clang-14 lld-14 llvm-14 wine wine32:i386 zip @deb-src
package     zip unzip libogg0 libvorbis0a diffoscope-minimal
fuzz        clang libclang-rt-14-dev libfuzzer-14-dev xxd
valgrind    valgrind
compare     vorbis-tools
bench       vorbis-tools sox ffmpeg libavformat-dev libavcodec-dev libavutil-dev valgrind gnuplot-nox
EOF
}

usage() {
  echo "usage: $0 STAGE...   (stages: $(table | cut -d' ' -f1 | paste -sd' '))" >&2
  exit 2
}
(($#)) || usage

logs=$root/build/install
log=/dev/null
stage=""

# Runs a command with its output in the stage's log; on failure, shows the
# log's end and stops.
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    echo "failed"
    echo "install: $stage: '$*' failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

apt_updated=0
update_once() {
  if ((apt_updated == 0)); then
    quietly apt-get update -q
    apt_updated=1
  fi
}

count() { (($1 == 1)) && echo "1 $2" || echo "$1 $2s"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

require_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "install: $stage: $1; run as root to install it" >&2
    exit 1
  fi
}

# Lets dpkg install packages of a foreign architecture (i386 here).
enable_architecture() {
  local arch=$1
  [[ $(dpkg --print-architecture) == "$arch" ]] && return 0
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  quietly dpkg --add-architecture "$arch"
  apt_updated=0
}

# Source entries (deb-src) are made by copying the machine's own binary
# entries, so that `apt-get source` reaches the same archives. Both the
# deb822 (.sources) and the one-line (.list) formats are read.
have_sources() { apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:'; }

write_source_entries() {
  local dir=/etc/apt/sources.list.d f
  local sources_out=$dir/oggdemux-deb-src.sources list_out=$dir/oggdemux-deb-src.list
  : >"$sources_out.tmp"
  : >"$list_out.tmp"
  for f in "$dir"/*.sources; do
    [[ -e $f && $f != "$sources_out" ]] || continue
    # One stanza per paragraph: keep those with a "deb" type and turn them
    # into "deb-src" stanzas; comments and disabled stanzas are dropped.
    awk '
      function flush() {
        if (n && isdeb && !disabled) {
          for (i = 1; i <= n; i++) print lines[i]
          print ""
        }
        n = 0; isdeb = 0; disabled = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      tolower($1) == "types:" {
        for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1
        lines[++n] = "Types: deb-src"; next
      }
      tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
      { lines[++n] = $0 }
      END { flush() }
    ' "$f" >>"$sources_out.tmp"
  done
  for f in /etc/apt/sources.list "$dir"/*.list; do
    [[ -e $f && $f != "$list_out" ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$list_out.tmp"
  done
  local wrote=0
  if [[ -s $sources_out.tmp ]]; then mv "$sources_out.tmp" "$sources_out" && wrote=1; else rm -f "$sources_out.tmp"; fi
  if [[ -s $list_out.tmp ]]; then mv "$list_out.tmp" "$list_out" && wrote=1; else rm -f "$list_out.tmp"; fi
  if ((wrote == 0)); then
    echo "found no apt entries to derive deb-src entries from"
    return 1
  fi
}

install_stage() { # stage words...
  stage=$1
  shift
  local packages=() missing=() arches=() sources=0 word
  for word in "$@"; do
    case $word in
      @deb-src) sources=1 ;;
      *) packages+=("$word") ;;
    esac
  done
  for word in "${packages[@]}"; do
    installed "$word" || missing+=("$word")
    [[ $word == *:* ]] && arches+=("${word##*:}")
  done
  if ((${#missing[@]} == 0)) && { ((sources == 0)) || have_sources; }; then
    echo "install: $stage: ready ($(count ${#packages[@]} package))"
    return 0
  fi

  if ((${#missing[@]})); then
    require_root "missing packages (${missing[*]})"
  else
    require_root "no deb-src entries are enabled"
  fi
  mkdir -p "$logs"
  log=$logs/$stage.log
  : >"$log"
  printf 'install: %s: installing %s%s (log %s)... ' "$stage" "$(count ${#missing[@]} package)" \
    "$( ((sources)) && echo ' and source entries')" "${log#"$root"/}"
  for word in "${arches[@]}"; do
    enable_architecture "$word"
  done
  if ((${#missing[@]})); then
    update_once
    quietly env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${missing[@]}"
  fi
  if ((sources)) && ! have_sources; then
    update_once
    if ! have_sources; then
      quietly write_source_entries
      apt_updated=0
      update_once
    fi
  fi
  echo "done"
}

for name in "$@"; do
  line=$(table | awk -v name="$name" '$1 == name')
  [[ -n $line ]] || {
    echo "install: unknown stage '$name'" >&2
    usage
  }
  # shellcheck disable=SC2086 # the table's words, split on purpose
  install_stage $line
done
