#!/usr/bin/env bash
# cmake/wine-run.sh over a stand-in Wine: a program is run once, whatever it
# returns, except when Wine's own process dies of SIGSEGV, which is run once
# more, and said so.
# Usage: tests/scripts/wine_run_test.sh   (exit 0 when every case holds)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A Wine whose runs end as the words of $work/plan say, one a run: a status,
# or "segv" for a SIGSEGV of its own process; a server already running.
mkdir -p "$work/bin" "$work/state/prefix"
touch "$work/state/prefix/system.reg"
cat >"$work/bin/wine" <<'STAND_IN'
#!/usr/bin/env bash
[[ $1 == cmd.exe ]] && exit 0
echo run >>"$WORK/runs"
read -r next rest <"$WORK/plan"
echo "$rest" >"$WORK/plan"
[[ $next == segv ]] && kill -SEGV $$
exit "$next"
STAND_IN
printf '#!/bin/sh\nexit 2\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0
check() { # name plan expected-status expected-runs
  local status=0
  echo "$2" >"$work/plan"
  rm -f "$work/runs"
  WORK=$work PATH=$work/bin:$PATH "$root/cmake/wine-run.sh" "$work/state" test.exe \
    2>"$work/err" || status=$?
  local runs
  runs=$(wc -l <"$work/runs")
  if [[ $status != "$3" || $runs != "$4" ]]; then
    echo "FAILED: $1: exit $status after $runs runs, expected $3 after $4"
    cat "$work/err"
    failures=$((failures + 1))
  fi
}

check passes "0" 0 1
check fails-once "1" 1 1
check windows-exception-counts "5 0" 5 1
check wine-crash-runs-again "segv 0" 0 2
check wine-crash-twice "segv segv" 139 2
check wine-crash-then-failure "segv 1" 1 2
grep -q "Wine itself crashed" "$work/err" || {
  echo "FAILED: the second run is not said"
  failures=$((failures + 1))
}
echo "wine-run: $failures failed"
((failures == 0))
