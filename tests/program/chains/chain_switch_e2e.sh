#!/usr/bin/env bash
# A switch of save chain asked for while a person is still answering the player: the simulated game with
# the real plug-in, the real program it starts, and the model test server holding the second answer
# back. The answer, the talk's memory and the relation's steps all stay with the chain the talk began in,
# as they would without the switch; the switch itself answers once they are kept.
#   chain_switch_e2e.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Write the memory you keep", "reply": "{\"content\": \"A stranger asked me along and I agreed to go.\", \"importance\": 0.6}"},
  {"api": "chat", "match": "Still here\\?", "delay_ms": 4000, "reply": "Still here. You asked me to come along earlier.\nTONE: neutral"},
  {"api": "chat", "match": "Want to come along\\?", "reply": "Sure, let's go.\nTONE: happy"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
startGame "$simhost" "$scenario"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base$2"; }
[ "$(post '{"text":"Want to come along?"}' /api/v1/dialogue/player)" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 sh -c "curl -sS --noproxy '*' '$base/api/dialogue' | grep -q \"Sure, let's go.\"" || fail "no first reply"
[ "$(post '{"text":"Still here?"}' /api/v1/dialogue/player)" = '{"ok":true}' ] || fail "the second line was not taken"
# The model has the second line and holds its answer: now the switch.
waitFor 300 asked "Still here?" || fail "the model never got the second line"
switched=$(post '{"name":"second run"}' /api/v1/savechain)
check "the switch answers ok" test "$switched" = '{"ok":true}'
check "the new chain is current" grep -q '"current":"second run"' <(curl -sS --noproxy '*' "$base/api/v1/savechain")

saves="$prog/saves/default"
python3 - "$saves" <<'PY' || fail "what the chain left holds"
import json, os, sys
folder = sys.argv[1]
def load(name):
    path = os.path.join(folder, name)
    return json.load(open(path)) if os.path.exists(path) else {}
npcs, memories, relations = load("npcs.json"), load("memories.json"), load("relationships.json")
said = {key: [line["text"] for line in (record.get("history") or [])] for key, record in npcs.items()}
talker = [key for key, lines in said.items() if any("Sure, let's go." in text for text in lines)]
assert len(talker) == 1, said
lines = said[talker[0]]
kept = [m["content"] for m in memories.get(talker[0], [])]
relation = relations.get(talker[0] + "|player", {"interactions": 0})
print("history:", lines)
print("memories:", kept)
print("interactions:", relation["interactions"])
assert any("You asked me to come along" in text for text in lines), "the answer given during the switch is lost"
assert any("I agreed to go" in text for text in kept), "the talk's memory is lost"
assert relation["interactions"] >= 5, relation  # as many as without the switch
PY
echo "ok - the answer, the memory and the relation stayed with the chain the talk began in"
echo "chain switch check: $failures failed"
[ "$failures" = 0 ]
