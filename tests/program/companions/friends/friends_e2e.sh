#!/usr/bin/env bash
# The real program with the plug-in stand-in streaming snapshots (two people beside the player) and the
# model test server answering: asked for a friend, the person the player talks to has one come over (the
# stand-in answers the spawn with the second person), who is made persistent, arrives beside the host
# and is introduced: the host's greeting and the friend's hello reach the model server in that order.
#   friends_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../../support/program_check.sh"
prog=$work/prog  # the shared fail shows its log and the stand-in's output
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "bring a friend", "reply": "Sure, I'll call someone.\nACTION: BringFriend PARAMS: {\"name\": \"\", \"who\": \"a friend\"}"},
  {"api": "chat", "reply": "Hey there.\nTONE: happy"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$work/prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
corvane=$!
pids+=($corvane)
dashboardPort "$work/prog" || fail "the log names no dashboard port"

friend=00000000000000010000000000000002
cat >"$work/script" <<SCRIPT
connect 60
hello pid=0
answer SPAWN spawned "ok":true,"id":"$friend"
answer NODE node "ok":false
answer EXISTS exists "exists":false
snapshots 480 every 250 peds=2
SCRIPT
"$standin" "$work/script" >"$work/game.out" 2>&1 &
pids+=($!)
curl -sN --noproxy '*' --max-time 110 "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 200 grep -q 'game state: .* -> playing' "$work/prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"Could you bring a friend over?"}')" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 300 grep -q 'brought a friend: ' "$work/feed" || fail "no friend was brought"
saidHi() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | grep -q 'asked you to come meet '; }
waitFor 300 saidHi || fail "the friend never said hello"

curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
bodies = [r["body"] for r in json.load(sys.stdin) if r.get("api") == "chat"]
greet = [i for i, b in enumerate(bodies) if "the friend you asked to come, just walked up and is here now" in b]
hello = [i for i, b in enumerate(bodies) if "asked you to come meet " in b and "Say hi." in b]
assert greet and hello, (greet, hello)
assert greet[0] < hello[0], (greet, hello)
' || fail "the greeting and the hello at the model server"
echo "ok - the friend arrives and is introduced, then says hi"

stopChild "$corvane"
waitFor 200 ended "$corvane" || fail "the program did not stop"
python3 - "$work/prog/saves" "$friend" <<'PY' || fail "the friend in npcs.json"
import glob, json, sys
found = []
for path in glob.glob(sys.argv[1] + "/*/npcs.json"):
    store = json.load(open(path))
    records = store.get("npcs", store) if isinstance(store, dict) else store
    for npc in (records.values() if isinstance(records, dict) else records):
        if npc.get("id") == sys.argv[2]:
            found.append(npc)
assert len(found) == 1, found
assert found[0].get("cv_id"), found[0]
assert any("You came along with your friend " in m for m in found[0].get("memories") or []), found[0].get("memories")
PY
echo "ok - the new friend is saved as a persistent character"
