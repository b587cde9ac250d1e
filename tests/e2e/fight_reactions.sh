#!/usr/bin/env bash
# A fight through the real road: the simulated game with the real plug-in, the program it starts and the
# model test server. A man next to the player starts a fight with them: his fight record opens, he says
# one line as it kicks off, and when he pulls a gun more than 20 s later one more as the fight goes on.
# Each line is asked of the model with the fight's situation and is said in the game.
#   fight_reactions.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

# The man stands 2 m in front of the player (who faces -x). A reaction is kept 20 s from the last one before "goes on" may
# come, so the gun comes out 21 s after his first line was said.
cat >"$work/fight.scenario" <<'SCENARIO'
no-people
person 98 200 30
look 1
wait-prompt 90000 1 TALK
echo the fight starts
fight 1 0
wait-talk 60000 1
echo the first line was said
wait-quiet 60000 1
run 21000
echo a gun comes out
shoot 1 1
wait-talk 60000 1
echo the second line was said
SCENARIO
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "It just kicked off", "reply": "You picked the wrong guy!\nTONE: angry"},
  {"api": "chat", "match": "The fight goes on", "reply": "Now you're really done!\nTONE: angry"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
# Only the fight record speaks here: the shout task and the Game Master's ambient talk are off. Fight
# lines go to the combat role's model.
python3 - "$prog/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c.update({"combat_chatter": False, "game_master": False, "witness_reactions": False})
c["roles"]["combat"] = c["roles"]["default"]
json.dump(c, open(sys.argv[1], "w"))
PY
startGame "$simhost" "$work/fight.scenario"

man=00000002000000010000000000001001  # the scenario's first person
sceneAt "the first line was said"
sceneStepsHeld
waitFor 100 grep -q "\"speaker_id\":\"$man\",[^}]*\"text\":\"You picked the wrong guy!\"" "$work/feed" ||
  fail "the man's first line is not in the feed"
sceneAt "the second line was said" 1200
sceneStepsHeld
waitFor 100 grep -q "\"speaker_id\":\"$man\",[^}]*\"text\":\"Now you're really done!\"" "$work/feed" ||
  fail "the man's second line is not in the feed"

# The feed tells what each line reacted to; the model hears the same, with the name of a player the man
# never met left out.
python3 - "$work/feed" <<'PY' || fail "what the lines reacted to"
import json, sys
said = {}
for line in open(sys.argv[1]):
    item = json.loads(line[6:]).get("item", {}) if line.startswith("data: ") else {}
    if item.get("kind") == "speech":
        said[item["text"]] = item["data"].get("reaction_to")
tail = (" React to what's happening to YOU, in the moment (pain, rage, fear, a threat, a plea, whatever fits you): "
        "this is not a conversation. One short line, a few words.")
for text, situation in [("You picked the wrong guy!", "It just kicked off: you got into a fight with Jason."),
                        ("Now you're really done!",
                         "The fight goes on (you got into a fight with Jason): you've got a gun out now.")]:
    assert said.get(text) == "YOU are in a fight right now. " + situation + tail, (text, said.get(text))
PY
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
python3 - "$work/requests" <<'PY' || fail "the fight's prompts"
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"] if isinstance(m.get("content"), str))
for situation in ["It just kicked off: you got into a fight with the stranger.",
                  "The fight goes on (you got into a fight with the stranger): you've got a gun out now."]:
    asked = [b for b in bodies if "YOU are in a fight right now. " + situation in text(b)]
    assert len(asked) == 1, f"{len(asked)} prompts with {situation!r}"
PY
check "the session log has the fight's start" \
  grep -rqs "fight started (you got into a fight with Jason)" "$HOME/Documents/Corvane-logs"
[ "$failures" -eq 0 ] || exit 1
echo "ok - a fight opened in the game: its start and its turn are asked of the model and said in the game"
