#!/usr/bin/env bash
# What a person knows of their world reaches the reply's prompt through the real road: the simulated
# game with the real plug-in, the program it starts and the model test server. A police officer in
# Little Cuba is asked what a coffee costs; the prompt the model server receives knows the prices, the
# officer's own trade, the district and the places around. Asked then about an Albany by the curb, the
# officer knows the car maker from the world-knowledge pack; a town called albany in lower case names no
# maker.
#   knowledge_road.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

# One officer (the relationship group "COP", 0xa49e591c) in front of the player.
cat >"$work/town.scenario" <<'SCENARIO'
no-people
person 102 201 30
group 1 0xa49e591c
look 1
SCENARIO
cat >"$prog/locations.txt" <<'PLACES'
# id|x|y|z|region|district|category|flags|name|area
1|110|205|30|Vice City|Little Cuba|Food & Drink||Cafe Oye|Little Cuba
2|400|200|30|Vice City|Little Cuba|Shops & Other||Bodega Sol|Little Cuba
3|4000|4000|30|Vice City|Downtown|Business & Other||Far Tower|Downtown
PLACES
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "your Albany", "reply": "That hearse? Not mine, pal.\nTONE: neutral"},
  {"api": "chat", "match": "up in albany", "reply": "Never been up north.\nTONE: neutral"},
  {"api": "chat", "match": "coffee cost", "reply": "Four bucks, five at the beach.\nTONE: neutral"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
startGame "$simhost" "$work/town.scenario"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"Officer, what does a coffee cost around here?"}')" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 400 grep -q "Four bucks, five at the beach." "$work/feed" || fail "no reply in the feed"
# Each reply's rule comes before the earlier lines' rules: the prompt holds the talk so far.
[ "$(post '{"text":"My cousin lives up in albany."}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 400 grep -q "Never been up north." "$work/feed" || fail "no reply to the second line in the feed"
[ "$(post '{"text":"Is that your Albany by the curb?"}')" = '{"ok":true}' ] || fail "the third line was not taken"
waitFor 400 grep -q "That hearse? Not mine, pal." "$work/feed" || fail "no reply to the third line in the feed"

curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
python3 - "$work/requests" <<'PY' || fail "the knowledge in the reply's prompt"
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"] if isinstance(m.get("content"), str))
prompts = [text(b) for b in bodies if 'says to you: "Officer, what does a coffee cost' in text(b) and "### Things you know" in text(b)]
assert prompts, "no reply prompt with knowledge"
known = prompts[-1].split("### Things you know", 1)[1].split("\n### ", 1)[0]
for want, what in [("- Rough prices around here: a coffee is $4 to $6", "money_talk"),
                   ("- You are a VCPD officer", "g_cop"),
                   ("- Little Cuba is the heart of the Cuban community", "the district's entry"),
                   ("- Places you know around here: Cafe Oye (food & drink, ~right here); Bodega Sol (shops, ~a few blocks).",
                    "the places line")]:
    assert want in known, f"{what} is not in what the officer knows:\n{known}"
assert known.rstrip().splitlines()[-1].startswith("- Places you know around here"), "the places line is not last"
# The car maker's record of the world-knowledge pack: named only with its capital.
maker = "- Albany makes cars: big american luxury sedans and hearses."
for line, named in [("Is that your Albany by the curb?", True), ("My cousin lives up in albany.", False),
                    ("Officer, what does a coffee cost around here?", False)]:
    asked = [t for t in map(text, bodies) if f'says to you: "{line}' in t and "### Things you know" in t]
    assert asked, f"no reply prompt with knowledge for {line!r}"
    known = asked[-1].split("### Things you know", 1)[1].split("\n### ", 1)[0]
    assert (maker in known) == named, f"{line!r}: the car maker is {'not ' if named else ''}known:\n{known}"
PY
echo "ok - the officer's prompt knows prices, the trade, the district, the places around and a car maker named"
