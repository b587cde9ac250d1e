# The event bus under wine: a drawn weapon between two snapshots and a game script that starts become a
# session-log line each. Sourced by tests/windows/smoke.
standin="$build/tools/plugin-standin/plugin-standin.exe"
session_win=$(grep -o 'session logs: .*' "$dir_unix/logs/Corvane.log" | head -1 | tr -d '\r' | sed 's/^session logs: //; s/\.\*$//')
session_log=$(unix_path "$session_win.log")
events_status=0
wine_run 120 "$standin" - >"$work/events.out" 2>&1 <<'SCRIPT' || events_status=$?
connect 60
hello pid=0
send {"t":"scripts","h":[1]}
send {"t":"snap","ms":1,"player":{"x":10,"y":10}}
send {"t":"snap","ms":2,"player":{"x":10,"y":10,"wpn":12345,"armed":true}}
send {"t":"scripts","h":[1,48879]}
wait 500
disconnect
SCRIPT
check "the events script passes against Corvane.exe" test "$events_status" = 0
[ "$events_status" = 0 ] || cat "$work/events.out"
check "a drawn weapon is an event in the session log" wait_for 10 grep -qF \
  '[event] {"originator":"player","source":"builtin","target":"","text":"The player pulled out a weapon","type":"weapon_out"}' \
  "$session_log"
check "a game script's start is in the session log" wait_for 10 grep -qF \
  "[script] Game script started: 0x0000BEEF (label it on the Game Scripts page if it's a random event)" "$session_log"
