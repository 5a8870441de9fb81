# Helpers for the install scripts: Debian packages, foreign architectures and
# source entries. Sourced, not run. Each step leaves what is already there
# alone, so a second run is quick and needs no network.

# Runs apt-get update at most once per script run.
apt_updated=0
apt_update_once() {
  if ((apt_updated == 0)); then
    apt-get update -qq
    apt_updated=1
  fi
}

apt_require_root() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "$(basename "$0"): $1; run as root to install it" >&2
    exit 1
  fi
}

# Installs the packages (name or name:arch) that are not installed yet.
apt_ensure() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  apt_require_root "missing packages (${missing[*]})"
  apt_update_once
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Lets dpkg install packages of a foreign architecture (i386 here).
apt_ensure_architecture() {
  local arch=$1
  if [[ $(dpkg --print-architecture) == "$arch" ]] ||
    dpkg --print-foreign-architectures | grep -qx "$arch"; then
    return 0
  fi
  apt_require_root "architecture $arch is not enabled"
  dpkg --add-architecture "$arch"
  apt_updated=0
}

# Enables source entries (deb-src) by copying the machine's own binary
# entries, so that `apt-get source` reaches the same archives. Both the
# deb822 (.sources) and the one-line (.list) formats are read.
apt_have_sources() { apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:'; }

apt_ensure_source_entries() {
  apt_have_sources && return 0
  apt_update_once
  apt_have_sources && return 0
  apt_require_root "no deb-src entries are enabled"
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
    echo "$(basename "$0"): found no apt entries to derive deb-src entries from" >&2
    exit 1
  fi
  apt_updated=0
  apt_update_once
}
