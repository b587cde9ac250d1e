#!/usr/bin/env bash
# The Game Master's reactions on, in the real program with the plug-in stand-in playing snapshots into its
# pipe and the model test server answering: the player pulls out a pistol between two strangers, and the
# nearer one answers him with the event as its trigger; the farther one says nothing.
#   gamemaster_react_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
source "$(dirname "$0")/gamemaster_support.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
# The game's weapon table names the pistol.
cp -r "$(dirname "$0")/../gamedata/fixtures/gamedata" "$prog/gamedata"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "The player pulled out a ", "reply": "Whoa, easy with that thing!\nTONE: scared"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeGameMasterConfig '"self_talk": false, "staff_initiative": false, "weather_reactions": false, "gm_reactions": true,
 "place_chatter": false, "gm_followers": false'

near=5E0000000000000000000000000000F1 far=5E0000000000000000000000000000F2
# 40 s: a man 4 m off and a woman 9 m off; the pistol comes out after 8 s.
for i in $(seq 0 159); do
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200,"wpn":%d},"peds":[%s,%s]}\n' \
    $((1000 + i * 250)) $((5000 + i * 250)) $((i < 32 ? 0 : 453432689)) \
    "{\"id\":\"$near\",\"human\":true,\"male\":true,\"x\":4,\"hp\":200}" \
    "{\"id\":\"$far\",\"human\":true,\"y\":9,\"hp\":200}"
done >"$work/snapshots.jsonl"

playSnapshots "$program" "$standin" "$work/snapshots.jsonl"

waitFor 400 spoke "$near" player "Whoa, easy with that thing!" || fail "the man next to the player never reacted to the pistol"
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
python3 - "$work/requests" "$work/feed" "$far" <<'PY' || fail "the reaction's prompt"
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
texts = ["\n".join(m["content"] for m in b["messages"] if isinstance(m.get("content"), str)) for b in bodies]
asked = [t for t in texts if "The player pulled out a " in t]
assert len(asked) == 1, f"{len(asked)} reactions were asked"
assert f'"speaker_id":"{sys.argv[3]}"' not in open(sys.argv[2]).read(), "the woman farther off spoke too"
PY
echo "ok - with the Game Master's reactions on, the nearer stranger answers the player's pistol, through the real program"
