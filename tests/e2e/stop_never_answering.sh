#!/usr/bin/env bash
# The game closes while the model never answers a line the player is waiting for: the program still
# saves and ends promptly (a stop that waited on the model kept it alive for over a minute, and a game
# started again meanwhile found "another Corvane.exe is already running"). A program started right
# after finds the single-instance guard free.
#   stop_never_answering.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

# Every chat call waits ten minutes for an answer.
cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "delay_ms": 600000, "reply": "Too late.\nTONE: neutral"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig

startGame "$simhost" "$scenario"
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1)
[ -n "$corvane" ] || fail "the program the plug-in started is not running"
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
for line in "Want to come along?" "Are you there?" "Hello?"; do
  [ "$(post "{\"text\":\"$line\"}")" = '{"ok":true}' ] || fail "the line was not taken"
done
# The reply's call is waiting on the model.
waitFor 300 sh -c "curl -sS --noproxy '*' http://127.0.0.1:$mport/_control/requests | grep -q 'Your turn'" ||
  fail "no dialogue call reached the model"

stopChild "$game"
wait "$game" || true
closed=$(date +%s.%N)
waitFor 100 ended "$corvane" || fail "the program did not end within 10 s of the game closing"
echo "stop took $(python3 -c "import time; print(f'{time.time() - $closed:.2f}')") s with a model that never answers"
grep -q "the game closed; Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not notice the game closed"
test -s "$prog/saves/default/relationships.json" || fail "no relationships.json"

# The guard is free: a program started now runs instead of quitting as a second instance.
"$prog/Corvane" --dir "$prog" >"$work/again.out" 2>&1 &
again=$!
pids+=($again)
waitFor 100 grep -q "(game pid 0)" "$prog/logs/Corvane.log" || fail "the program started again did not start"
! grep -q "already running" "$work/again.out" "$prog/logs/Corvane.log" || fail "the program started again found the guard taken"
echo "ok - the stop with a model that never answers ends in time and frees the guard"
