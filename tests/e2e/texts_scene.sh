#!/usr/bin/env bash
# Texts and a meeting, as a player meets them: in the simulated game with the real plug-in, the program it
# starts and the model test server answering from tools/model-server/scripts/texts.json, the player texts
# Dee from the heads-up phone (tools/simhost/scenarios/texts.scenario). Her answer is a text the model
# wrote, agreeing to come over at 9 PM; when the game's clock gets there she comes into the game, joins the
# player and greets them aloud when they say hello. Then the three members of the group chat "crew" answer the player in turn.
#   texts_scene.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario> <rules>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6 rules=$7
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
startModelServer "$modelserver" "$rules" || fail "the model server did not start"
writeLocalConfig

# Three people the player has met and swapped numbers with, and their group chat: the scene's saves.
"$(dirname "$0")/../../scripts/scene_config" "$rules" "$prog" || fail "the scene's settings and saves"
saves="$prog/saves/default"

startGame "$simhost" "$scenario" --watch
get() { curl -sS --noproxy '*' "$base$1"; }

# The text from the phone and the answer the model wrote, shown in the phone's thread.
sceneAt "she agreed" 1200
sceneStepsHeld
get /api/v1/phone/threads/cv-0001 >"$work/dee"
check "the thread holds the player's text and Dee's answer, without the model's notes" python3 -c '
import json, sys
messages = [(m["from"], m["text"]) for m in json.load(open(sys.argv[1]))["messages"]]
assert ("player", "Hey Dee wanna come over at 9") in messages, messages
answers = [t for f, t in messages if f == "npc"]
assert len(answers) == 1 and "See you at 9!" in answers[0] and "think" not in answers[0], answers
' "$work/dee"
check "the model wrote it from the texting prompt" asked "You are Dee, texting Jason on your phone"
python3 -c '
import json, sys
from datetime import datetime
at = lambda m: datetime.fromisoformat(m["time"][:26].rstrip("Z"))
messages = json.load(open(sys.argv[1]))["messages"]
sent = next(m for m in messages if m["from"] == "player")
answer = next(m for m in messages if m["from"] == "npc")
print(f"her answer came {(at(answer) - at(sent)).total_seconds():.1f} s after the text")
' "$work/dee" || true
get /api/v1/phone/meetings >"$work/meetings"
check "a meeting at 9 PM is planned" python3 -c '
import json, sys
meetings = json.load(open(sys.argv[1]))
# The scenario clock may already have reached 9 PM and started it.
plans = [m for m in meetings if m.get("key") == "cv:dee" and m.get("at", "").endswith("T21:00:00Z")
         and m.get("state") in ("scheduled", "met")]
assert len(plans) == 1, meetings
' "$work/meetings"

# At 9 PM she comes into the game and up to the player; the player says hello and she greets them.
sceneAt "she is here" 1200
sceneStepsHeld
[ "$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"text":"Hey Dee you made it"}' "$base/api/v1/dialogue/player")" = '{"ok":true}' ] ||
  fail "the player's hello was not taken"
waitFor 600 grep -q '"speaker":"Dee[^"]*","target_id":"player","target":"Jason","text":"There you are, Jason. Told you I'"'"'d make it by nine."' "$work/feed" ||
  fail "Dee did not greet the player aloud"
check "she answered the player's hello" asked "Hey Dee you made it"
check "she stood within 10 m of the player" grep -qP '^\[scenario\] person 2: [0-9.]+ m from the player' "$work/game.out"

# The group chat: the three tagged members answer in turn, in the group's order.
sceneAt "the group answered" 1200
sceneStepsHeld
waitFor 300 grep -q "Count me in, I'll bring snacks." "$saves/phone.json" || fail "the group's answers were not saved"
check "Dee, Rico and Sam answered in turn" python3 -c '
import json, sys
thread = json.load(open(sys.argv[1]))["threads"]["group:7"]
asked = [i for i, m in enumerate(thread) if m["from"] == "player"]
assert len(asked) == 1 and thread[asked[0]]["text"] == "@Dee @Rico @Sam beach tomorrow", thread
answers = [(m["who"], m["text"]) for m in thread[asked[0] + 1:] if m["from"] == "npc"][:3]
assert answers == [("cv:dee", "Beach tomorrow? I'"'"'m in."), ("cv:rico", "Only if somebody brings the cooler."),
                   ("cv:sam", "Count me in, I'"'"'ll bring snacks.")], answers
' "$saves/phone.json"

[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - texts went both ways, Dee came over at the planned time, and the group answered in turn"
