#!/usr/bin/env bash
# The Game Master on, in the real program with the plug-in stand-in playing snapshots into its pipe and
# the model test server answering: a clerk with a clipboard 3 m from the player speaks to him first, and
# when the sky turns from sunny to a thunderstorm the three people nearby comment on it, those outdoors
# first, the one in a closed car as someone sheltered. Each line is asked of the model with its trigger
# and said to whom it was meant for.
#   gamemaster_street_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
source "$(dirname "$0")/gamemaster_support.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
# The game's scenario table: 0xDEF is the clipboard, work by its activity.
cp -r "$(dirname "$0")/../gamedata/fixtures/gamedata" "$prog/gamedata"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "You.re at work\\. [^\\n]* is right here, 3 m from you", "reply": "Morning! What can I get you?\nTONE: friendly"},
  {"api": "chat", "match": "The weather just started raining: from sunny to thunderstorm\\. You're outside\\.", "reply": "Here comes the storm.\nTONE: annoyed"},
  {"api": "chat", "match": "Outside, the weather just started raining: from sunny to thunderstorm\\. You're in a vehicle,", "reply": "Glad I'm in the car.\nTONE: relieved"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeGameMasterConfig '"self_talk": false, "staff_initiative": true, "weather_reactions": true, "gm_reactions": false,
 "place_chatter": false, "gm_followers": false'

clerk=5E0000000000000000000000000000E1 walker=5E0000000000000000000000000000E2 driver=5E0000000000000000000000000000E3
# 90 s: the clerk at work 3 m off, a man walking 9 m off, a woman 10 m off in a car with the windows up.
# Sunny for the first 25 s, a thunderstorm after: each weather holds 20 s before it counts as a change.
python3 - "$work/snapshots.jsonl" "$clerk" "$walker" "$driver" <<'PY'
import json, sys
def joaat(text):
    h = 0
    for c in text.lower().encode():
        h = (h + c) & 0xFFFFFFFF; h = (h + (h << 10)) & 0xFFFFFFFF; h ^= h >> 6
    h = (h + (h << 3)) & 0xFFFFFFFF; h ^= h >> 11
    return (h + (h << 15)) & 0xFFFFFFFF
path, clerk, walker, driver = sys.argv[1:]
peds = [{"id": clerk, "human": True, "male": True, "x": 3, "hp": 200, "scnt": 0xDEF},
        {"id": walker, "human": True, "male": True, "y": 9, "hp": 200},
        {"id": driver, "human": True, "x": -10, "hp": 200, "veh": True, "open": False}]
with open(path, "w") as out:
    for i in range(360):
        weather = joaat("sunny" if i < 100 else "thunderstorm")
        out.write(json.dumps({"t": "snap", "ms": 1000 + i * 250, "gt": 5000 + i * 250, "fg": True,
                              "player": {"hp": 200, "maxhp": 200}, "weather": {"prev": weather, "next": weather},
                              "peds": peds}) + "\n")
PY

playSnapshots "$program" "$standin" "$work/snapshots.jsonl"

waitFor 300 spoke "$clerk" player "Morning! What can I get you?" || fail "the clerk never spoke to the player first"
check "the Game Master's feed says the clerk at work talks to the player" python3 - "$work/feed" <<'PY'
import json, sys
items = [json.loads(l[6:]).get("item", {}) for l in open(sys.argv[1]) if l.startswith("data: ")]
said = [i for i in items if i.get("kind") == "speech" and i["text"] == "Morning! What can I get you?"][0]
clerk = said["who"].split(" → ")[0]
assert [i["text"] for i in items if i.get("kind") == "gm"] == [clerk + " (at work) talks to Jason"], items
PY
# The clerk is one of the two outdoors; whoever says it second is told it repeats a line already said.
stormOutside() {
  spoke "$walker" self "Here comes the storm." || spoke "$clerk" self "Here comes the storm." ||
    spoke "$clerk" player "Here comes the storm."
}
waitFor 900 stormOutside || fail "nobody outside said anything of the storm"
waitFor 300 spoke "$driver" self "Glad I'm in the car." || fail "the woman in the car said nothing of the storm"

curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
python3 - "$work/requests" <<'PY' || fail "the Game Master's prompts"
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
texts = ["\n".join(m["content"] for m in b["messages"] if isinstance(m.get("content"), str)) for b in bodies]
# The prompt names the player only as the stranger he still is to the clerk.
staff = [t for t in texts if " is right here, 3 m from you, a customer or someone walking in. You speak first, like "
         "staff do: greet them, ask what they need, offer something, or make small talk about the place.)" in t]
assert len(staff) == 1, f"the clerk was asked {len(staff)} times"
outside = "(The weather just started raining: from sunny to thunderstorm. You're outside. React to it out loud, like people do.)"
sheltered = ("(Outside, the weather just started raining: from sunny to thunderstorm. You're in a vehicle, so it doesn't "
             "touch you; you can see it. Say something about it only if it matters to you, no complaining about being "
             "hot or wet.)")
# A storm is the worst weather: all three nearby comment, the clerk and the walker outdoors, the driver sheltered.
assert sum(outside in t for t in texts) >= 2, [t for t in texts if "weather" in t]
assert sum(sheltered in t for t in texts) >= 1, [t for t in texts if "weather" in t]
PY
[ "$failures" -eq 0 ] || exit 1
echo "ok - with the Game Master on, a clerk speaks first and people nearby comment on the storm, through the real program"
