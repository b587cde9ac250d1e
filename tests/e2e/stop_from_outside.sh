#!/usr/bin/env bash
# The program ended from outside while the game runs (SIGTERM, as a service manager or a log-off sends
# it): the talk just held is saved as when the game closes, memories and relationships both.
#   stop_from_outside.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Write the memory you keep", "reply": "{\"content\": \"A stranger asked me along and I agreed to go.\", \"importance\": 0.6}"},
  {"api": "chat", "match": "Still here\\?", "reply": "Still here. You asked me to come along earlier.\nTONE: neutral"},
  {"api": "chat", "match": "Want to come along\\?", "reply": "Sure, let's go.\nTONE: happy\nVIBE: 3"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig

startGame "$simhost" "$scenario"
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1)
[ -n "$corvane" ] || fail "the program the plug-in started is not running"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"Want to come along?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 sh -c "curl -sS --noproxy '*' '$base/api/dialogue' | grep -q \"Sure, let's go.\"" || fail "no first reply"
[ "$(post '{"text":"Still here?"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 300 sh -c "curl -sS --noproxy '*' '$base/api/dialogue' | grep -q 'You asked me to come along'" || fail "no second reply"

# Ended from outside while the game still runs.
kill -TERM "$corvane"
waitFor 100 ended "$corvane" || fail "the program did not end within 10 s of SIGTERM"
saves="$prog/saves/default"
python3 - "$saves" <<'PY' || fail "the saved memory and relation"
import json, sys
folder = sys.argv[1]
memories = json.load(open(folder + "/memories.json"))
relations = json.load(open(folder + "/relationships.json"))
keys = [k for k, ms in memories.items() if any("I agreed to go" in m["content"] for m in ms)]
assert len(keys) == 1, memories
relation = relations[keys[0] + "|player"]
assert relation["interactions"] >= 2, relation
PY
grep -q "asked to stop; Corvane stops" "$prog/logs/Corvane.log" || fail "the log does not say the program was asked to stop"
echo "ok - SIGTERM saved the talk's memory and relation"
