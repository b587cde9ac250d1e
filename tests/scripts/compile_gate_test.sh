#!/usr/bin/env bash
# The compile gate runs the compile it is given, with its arguments and exit status, at once while memory
# is plentiful; while memory is short it holds the compile back until memory is free again.
set -euo pipefail
root=$1
gate=$root/scripts/compile_gate
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export TMPDIR=$work CORVANE_GATE_MEMINFO=$work/meminfo CORVANE_COMPILE_MB=1000 CORVANE_GATE_RESERVE_MB=500
meminfo() { printf 'MemTotal: 99999999 kB\nMemAvailable: %s kB\n' "$1" >"$work/meminfo.new"; mv "$work/meminfo.new" "$work/meminfo"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
waitFor() {  # waitFor WHAT COMMAND...: up to 60 s
  for _ in $(seq 1 600); do "${@:2}" && return 0; sleep 0.1; done
  fail "$1 did not happen within 60 s"
}

# Plenty, and short but enough: the command runs with its arguments untouched and its status passed on.
for free in 99000000 1600000; do
  meminfo $free
  out=$("$gate" printf '[%s]' 'a b' '' '$x') || fail "the gate failed at $free kB"
  [ "$out" = '[a b][][$x]' ] || fail "arguments changed at $free kB: $out"
  set +e; "$gate" sh -c 'exit 7'; status=$?; set -e
  [ $status = 7 ] || fail "exit status $status at $free kB, not 7"
done

# Short: held back until memory is free, then run.
meminfo 200000
"$gate" touch "$work/ran" 2>"$work/gate.err" &
waitFor "the note that the gate waits" grep -q 'waiting for 1500 MB of free memory' "$work/gate.err"
[ ! -e "$work/ran" ] || fail "the compile ran while memory was short"
meminfo 1700000
waitFor "the held compile" test -e "$work/ran"
echo "compile gate: ok"
