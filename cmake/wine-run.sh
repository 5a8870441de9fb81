#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a Wine prefix of its own.
#
# Usage: wine-run.sh STATE-DIR PROGRAM [ARGS...]
#        wine-run.sh STATE-DIR --init    make the Wine prefix
#        wine-run.sh STATE-DIR --start   make it and start a lasting wineserver
#        wine-run.sh STATE-DIR --stop    stop that wineserver
#
# The build uses it as CMake's cross-compiling emulator, with STATE-DIR in the
# build tree. A cold Wine start costs seconds, so one wineserver is kept
# alive across programs: ctest stops it after its run, and if nothing does,
# it ends a minute after its last program.
set -euo pipefail
state=$1
shift

export WINEPREFIX=$state/prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

ensure_prefix() {
  [[ -f $WINEPREFIX/system.reg ]] && return 0
  mkdir -p "$state"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      wineboot --init </dev/null >"$state/wineboot.log" 2>&1 9>&-
      wineserver --wait
    fi
  ) 9>"$state/prefix.lock"
}

# A wineserver that Wine starts itself, and the Wine system processes
# (services, devices) that the first program of a session starts, inherit
# that program's output and keep it open after it ends, so callers reading
# that output (test discovery, ctest) would wait for them. These hold none of
# it: a lasting server is started and a first program run with no output,
# under a lock, before any program of the caller's runs.
ensure_server() {
  (
    flock 9
    local status=0
    wineserver --persistent=60 </dev/null >/dev/null 2>&1 9>&- || status=$?
    case $status in
      0) wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&- ;;
      2) ;; # running already
      *) return "$status" ;;
    esac
  ) 9>"$state/server.lock"
}

case ${1-} in
  --init)
    ensure_prefix
    ;;
  --start)
    ensure_prefix
    ensure_server
    ;;
  --stop)
    wineserver --kill 2>/dev/null || true
    ;;
  *)
    ensure_prefix
    ensure_server
    # Now and then (a few runs in a thousand, under load) Wine 8.0's own
    # process dies of SIGSEGV as the program exits, after the program has
    # finished and printed all it had to say. A fault of the Windows program,
    # even in its exit code, is an exception that Wine reports ("Unhandled
    # page fault ...") and ends with status 5, never a signal. Only Wine's
    # own crash is run once more, and said so; everything else counts as it
    # is.
    status=0
    wine "$@" || status=$?
    if ((status == 128 + 11)); then
      echo "wine-run: Wine itself crashed (SIGSEGV, not an exception of $1): running it once more" >&2
      status=0
      wine "$@" || status=$?
    fi
    exit "$status"
    ;;
esac
