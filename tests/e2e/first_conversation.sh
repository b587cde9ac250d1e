#!/usr/bin/env bash
# The first conversation the way a player meets it: the simulated game loads the real plug-in, which
# starts the real program from its folder; the model test server answers in character and the system
# voice speaks. The player says two lines to the person in front of them through the mod API.
#   first_conversation.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

# The answers key on the player's line; the checks of the prompts below make sure each line came with
# the person's persona and the world.
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Still here\\?", "reply": "Still here. You asked me to come along earlier.\nTONE: neutral"},
  {"api": "chat", "match": "Want to come along\\?", "reply": "THOUGHT: A stranger, but friendly.\nSure, let's go.\nTONE: happy\nVIBE: 3"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
# A dashboard port away from the usual ones, which other programs of a parallel test run take first.
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "config_version": "2.1.26", "bone_lipsync": true, "port": $((20000 + RANDOM % 20000)),
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON

startGame "$simhost" "$scenario" --watch

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"Want to come along?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 grep -q "Sure, let's go." "$work/feed" || fail "no spoken reply in the feed"
# The reply reaches the game: the person talks while the line plays and stops after it,
# moves the jaw with the line, and the jaw is put back at rest afterwards.
waitFor 300 grep -q 'person 1 stops talking' "$work/game.out" || fail "the person never finished talking in the game"
grep -q 'person 1 starts talking' "$work/game.out" || fail "the person never started talking"
! grep -q 'person [23] starts talking' "$work/game.out" || fail "someone else talked"
# The line's mood face goes out just after SPEAK; the game refuses a facial clip to someone who already
# mouths the line's silent stock line, which depends on the frame each command lands in, so the face is
# only reported here (the plug-in's FACE itself is checked in the simulated game by faces_test).
if grep -q '^\[game\] person 1 makes a face' "$work/game.out"; then echo "the person made the line's face"
else echo "the line's face came while the person already mouthed the line"; fi
waitFor 100 grep -q '^\[game\] person 1 moves the jaw' "$work/game.out" || fail "the person's jaw never moved"
waitFor 100 grep -q '^\[game\] person 1 rests the jaw' "$work/game.out" || fail "the jaw was not put back"
# The system voice made the clip, and the log says where it went (here: no sound device, timed only).
wav=$(ls "$CORVANE_RUNTIME_DIR"/corvane_tts_*.wav 2>/dev/null | head -n 1)
[ -n "$wav" ] || fail "the system voice left no clip"
seconds=$(sox --i -D "$wav") || fail "sox cannot read $wav"
python3 -c "import sys; sys.exit(0 if float('$seconds') > 0.3 else 1)" || fail "the clip lasts $seconds s"
grep -q '^.\{20\}audio: ' "$prog/logs/Corvane.log" || fail "the log does not say where the audio went"

[ "$(post '{"text":"Still here?"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 900 grep -q "You asked me to come along" "$work/feed" || fail "no second reply in the feed"

# The prompts: who the person is and the world, the same for both lines; the second carries the first
# exchange. The person's name is the one the dialogue log gave the answer.
name=$(grep -o '"speaker":"[^"]*","target_id":"player","target":"Jason","text":"Sure' "$work/feed" | head -n 1 | cut -d'"' -f4)
[ -n "$name" ] || fail "the dialogue log names no speaker for the reply"
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
NAME="$name" python3 - "$work/requests" <<'PY' || fail "the prompts the model server received"
import json, os, sys
name = os.environ["NAME"]
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
dialogue = [b for b in bodies if any("Your turn" in m["content"] for m in b["messages"])]
assert len(dialogue) == 2, f"{len(dialogue)} dialogue prompts"
first, second = ("\n".join(m["content"] for m in b["messages"]) for b in dialogue)
system = dialogue[0]["messages"][0]
assert system["role"] == "system" and "# Setting" in system["content"], "no world in the system message"
assert name in first, f"{name} is not in the prompt"
assert '"Want to come along?"' in first and "Still here?" not in first, "the first prompt"
assert "Sure, let's go." in second and '"Still here?"' in second, "the second prompt lacks the first exchange"
PY

# The dialogue log and the feed: both lines and both answers.
curl -sS --noproxy '*' "$base/api/dialogue" >"$work/dialogue"
NAME="$name" python3 -c '
import json, os, sys
lines = [(d["speaker"].split()[0], d["text"]) for d in reversed(json.load(open(sys.argv[1])))]  # newest first
name = os.environ["NAME"]
assert lines == [("Jason", "Want to come along?"), (name, "Sure, let'"'"'s go."), ("Jason", "Still here?"),
                 (name, "Still here. You asked me to come along earlier.")], lines
' "$work/dialogue" || fail "the dialogue log"
grep -q '"kind":"player","text":"Still here?"' "$work/feed" || fail "the feed lacks the player line"

# The dashboard's people list: the person talked with the player.
curl -sS --noproxy '*' "$base/api/fw/npclist" >"$work/npclist"
NAME="$name" python3 -c '
import json, os, sys
people = {p["name"].split()[0]: p for p in json.load(open(sys.argv[1]))}
assert len(people) == 3, sorted(people)
me = people[os.environ["NAME"]]
assert not me["last_talk"].startswith("0001"), me["last_talk"]
' "$work/npclist" || fail "the people list"

# The game closes: the program stops cleanly and saves the memory of the exchange and the relation.
stopChild "$game"
wait "$game" || true
saves="$prog/saves/default"
waitFor 400 grep -q "Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not notice the game closed"
waitFor 400 test -s "$saves/relationships.json" || fail "no relationships.json"
waitFor 400 grep -q "You asked me to come along" "$saves/memories.json" 2>/dev/null || fail "no memory of the exchange"
NAME="$name" python3 - "$saves" <<'PY' || fail "the saved memory and relation"
import json, os, sys
folder, name = sys.argv[1], os.environ["NAME"]
memories = json.load(open(folder + "/memories.json"))
relations = json.load(open(folder + "/relationships.json"))
# The people standing by may remember what they overheard too; the person spoken to must.
keys = [k for k, ms in memories.items() if any(m["actor_name"].split()[0] == name for m in ms)]
assert len(keys) == 1, keys
text = "\n".join(m["content"] for m in memories[keys[0]])
assert "Want to come along?" in text and "Sure, let's go." in text and "You asked me to come along" in text, text
relation = relations[keys[0] + "|player"]
assert relation["affinity"] > 0 and relation["interactions"] >= 2, relation
PY
grep -q '"kind":"memory"' "$work/feed" || fail "the feed shows no new memory"
echo "ok - the player talked with $name twice in the simulated town"
