#!/usr/bin/env bash
# The world talks by itself, in the simulated town with the real plug-in, the program it starts and the
# model test server: the player's car commands reach the car, the Game Master's scene between two people
# standing together is planned, written and said line by line in the game until the player speaks, and a
# mod's narration is shown, recorded and answered.
#   world_talks.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

# Two people 3 m apart near the player, a third farther off, the player in their car.
cat >"$work/town.scenario" <<'SCENARIO'
no-people
pair 103 203 30
person 93 195 30
vehicle 100 200 30
enter 1
SCENARIO

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "decide whether they start a short conversation", "reply": "TOPIC: the parking tickets"},
  {"api": "chat", "match": "write a short conversation", "reply": "A: [annoyed] Another ticket on my windshield.\nB: [amused] You parked on the sidewalk again.\nA: It was thirty seconds!\nB: The meter maid does not care.\nA: [sad] Nobody cares.\nB: I care, a little."},
  {"api": "chat", "match": "A gull steals", "reply": "Hey! That was somebody's lunch.\nTONE: surprised"},
  {"api": "chat", "reply": "Hm, okay.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
role() { echo "{\"provider\": \"local\", \"models\": [{\"name\": \"$1\"}]}"; }
# Timed scenes are off: the scene comes when the hotkey asks for it.
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "game_master": false,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": $(role e2e-model), "gamemaster_evaluation": $(role gm-model)}}
JSON

startGame "$simhost" "$work/town.scenario" --watch

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
requests() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"; }
dialogue() { curl -sS --noproxy '*' "$base/api/dialogue" >"$work/dialogue"; }
gmLines() { dialogue && python3 -c 'import json,sys; print(sum(d.get("source") == "gm" for d in json.load(open(sys.argv[1]))))' "$work/dialogue"; }

# The player's car: the command reaches the plug-in, which switches the lights; the line reaches nobody.
[ "$(post /api/v1/dialogue/player '{"text":"/lights on"}')" = '{"ok":true}' ] || fail "the car command was not taken"
waitFor 200 grep -q "the player's car: lights on" "$work/game.out" || fail "the lights never came on in the game"
waitFor 100 grep -q '"text":"Jason lights on"' "$work/feed" || fail "no player_car_control event in the feed"
[ "$(post /api/v1/dialogue/player '{"text":"/windows down"}')" = '{"ok":true}' ] || fail "the window command was not taken"
waitFor 200 grep -q "the player's car: lights on, windows down" "$work/game.out" || fail "the windows never went down"

# The Game Master's scene, asked for by its hotkey while timed scenes are off.
before=$(wc -l <"$work/game.out")
[ "$(post /api/v1/hotkeys/game-master-scene '{}')" = '{"ok":true}' ] || fail "the scene hotkey was not taken"
waitFor 400 grep -q 'Scene: .* — the parking tickets' "$work/feed" || fail "no Scene item in the feed"
# Two lines said, then the player speaks: the line being said ends the scene.
waitFor 400 sh -c "[ \$(tail -n +$((before + 1)) '$work/game.out' | grep -c 'person [12] starts talking') -ge 2 ]" ||
  fail "the scene's lines never played in the game"
[ "$(post /api/v1/dialogue/player '{"text":"Sorry to butt in."}')" = '{"ok":true}' ] || fail "the player's line was not taken"
waitFor 400 grep -q '"text":"Hm, okay."' "$work/feed" || fail "nobody answered the player"
said=$(gmLines)
[ "$said" -ge 2 ] && [ "$said" -le 3 ] || fail "the scene said $said lines around the player's line"
tail -n +$((before + 1)) "$work/game.out" | grep -o 'person [12] starts talking' | head -n 2 >"$work/order"
[ "$(cat "$work/order")" = "$(printf 'person 1 starts talking\nperson 2 starts talking')" ] ||
  fail "the scene's lines played out of order: $(cat "$work/order")"
requests
python3 - "$work/requests" <<'PY' || fail "the scene's requests"
import json, sys
chats = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"])
plans = [b for b in chats if "decide whether they start a short conversation" in text(b)]
talks = [b for b in chats if "write a short conversation" in text(b)]
assert len(plans) == 1 and plans[0]["model"] == "gm-model", [b["model"] for b in plans]
assert "Person A: " in text(plans[0]) and "Person B: " in text(plans[0]), "the plan lacks the people"
assert len(talks) == 1, len(talks)
talk = text(talks[0])
for part in ("Topic: the parking tickets", "## Person A", "## Person B", "Right now: ", "2 to 6 lines"):
    assert part in talk, part
PY
dialogue
python3 - "$work/dialogue" <<'PY' || fail "the scene's dialogue log"
import json, sys
lines = [d for d in reversed(json.load(open(sys.argv[1]))) if d.get("source") == "gm"]  # oldest first
assert lines[0]["text"] == "Another ticket on my windshield." and lines[1]["text"] == "You parked on the sidewalk again.", lines
assert lines[0]["speaker_id"] == lines[1]["target_id"] and lines[1]["speaker_id"] == lines[0]["target_id"], lines
PY

# A mod's narration: the feed, the event and the answer of the person nearest the player.
[ "$(post /api/v1/narration '{"content":"A gull steals a fry right off the boardwalk."}')" = '{"ok":true}' ] ||
  fail "the narration was not taken"
waitFor 200 grep -q '"kind":"narration","text":"A gull steals a fry right off the boardwalk.","who":"Narration"' "$work/feed" ||
  fail "no narration in the feed"
waitFor 200 grep -q '"kind":"direct_narration"' "$work/feed" || fail "no direct_narration event"
waitFor 400 grep -q "That was somebody's lunch." "$work/feed" || fail "nobody answered the narration"
requests
python3 -c '
import json, sys
chats = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
assert any("*A gull steals a fry right off the boardwalk.*" in m["content"] for b in chats for m in b["messages"]), "no answer asked for"
' "$work/requests" || fail "the narration's answer was not asked for"

# The game closes: the two remember their chat.
stopChild "$game"
wait "$game" || true
waitFor 400 grep -q "Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not notice the game closed"
waitFor 400 test -s "$prog/saves/default/npcs.json" || fail "no npcs.json"
[ "$(grep -o 'chatted with' "$prog/saves/default/npcs.json" | wc -l)" -eq 2 ] || fail "the pair does not remember the chat"
echo "ok - the car, a Game Master scene cut short by the player and a mod's narration in the simulated town"
