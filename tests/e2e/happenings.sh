#!/usr/bin/env bash
# People notice the small things around them, in the simulated town with the real plug-in sampling it: a
# car drives up with its siren on, someone starts smoking, someone walks a dog. The next line the player
# says gets an answer whose prompt knows all of it.
#   happenings.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <runtime tables folder>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 runtime=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
# The game's tables: the scenario 0xABC is WORLD_HUMAN_SMOKING.
mkdir -p "$prog/gamedata"
cp -r "$runtime" "$prog/gamedata/runtime"

# The street is quiet until the program has watched it for a while; then, in one go, a patrol car drives
# up with its siren on and a man lights up. A woman walks her dog the whole time.
cat >"$work/street.scenario" <<'SCENARIO'
no-people
person 103 202 30
person 98 206 30
animal 99 207 30
person 105 197 30
walk 2 1
look 1
run 30000
vehicle 110 215 30
speed 1 9
siren 1 1
scenario 4 0xABC
run 2000
speed 1 0
echo the street came alive
SCENARIO

cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "reply": "Cops again. Always around here.\nTONE: annoyed"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig

startGame "$simhost" "$work/street.scenario" --watch
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1)
waitFor 600 grep -q '^\[scenario\] the street came alive' "$work/game.out" || fail "the scenario never got to the car"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
[ "$(post /api/v1/dialogue/player '{"text":"What is going on out here?"}')" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 400 grep -q "Cops again. Always around here." "$work/feed" || fail "no answer in the feed"
# The people around may have spoken through the model first (the model server answers every chat alike):
# wait for the request that carries the player's line itself.
askedPlayer() {
  curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests" &&
    grep -q "What is going on out here?" "$work/requests"
}
waitFor 400 askedPlayer || fail "the player's line never reached the model"
python3 - "$work/requests" <<'PY' || fail "the answer's prompt"
import json, sys
chats = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"])
asked = [text(b) for b in chats if "What is going on out here?" in text(b)]
assert asked, "no dialogue prompt"
prompt = asked[-1]
assert "Just happened around you" in prompt, "no happenings in the prompt"
for part in ("drove up (", "came by with its siren on (", "started world human smoking (", "walking a dog on a leash"):
    assert part in prompt, part
PY
echo "ok - a car with its siren, a man lighting up and a dog walked reach the next prompt"
# The game closes; the program saves and ends before the check's folder goes.
stopChild "$game"
wait "$game" || true
waitFor 400 ended "$corvane" || fail "the program did not end after the game closed"
