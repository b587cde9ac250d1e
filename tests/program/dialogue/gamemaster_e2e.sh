#!/usr/bin/env bash
# The Game Master on, in the real program with the plug-in stand-in playing snapshots into its pipe and
# the model test server answering: a man standing alone 10 m from the player mutters to himself, and of the
# player's two companions one talks to the other, as the decision says. Each line is asked of the model
# with the Game Master's trigger and said to whom it was meant for.
#   gamemaster_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
source "$(dirname "$0")/gamemaster_support.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
# The rules match the request's body as sent, where a line break is written \n.
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Decide whether one of the player's companions says something[\\s\\S]*\\\\nc1_c2: ", "reply": "c1_c2"},
  {"api": "chat", "match": "Decide whether one of the player's companions says something[\\s\\S]*\\\\nc2_c1: ", "reply": "c2_c1"},
  {"api": "chat", "match": "Mutter something to yourself: what's on your mind", "reply": "Where did I leave those keys.\nTONE: annoyed"},
  {"api": "chat", "match": "Say something to [^\\n]* now, naturally", "reply": "Race you to the corner, slowpoke.\nTONE: amused"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
# The companions' decision goes to the meta role's model. A talk chance above 1 makes every companion a talker on every check (the chance is kept below 0.95).
writeGameMasterConfig '"self_talk": true, "staff_initiative": false, "weather_reactions": false, "gm_reactions": false,
 "place_chatter": false, "gm_followers": true, "gm_followers_s": 6, "gm_followers_chance": 50'

first=5E0000000000000000000000000000C1 second=5E0000000000000000000000000000C2
loner=5E0000000000000000000000000000D1
# 80 s: two companions at the player's side, the man alone 10 m off (alone: nobody within 5 m; and close
# enough to be offered to the companions as someone to talk to).
for i in $(seq 0 319); do
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200},"peds":[%s,%s,%s]}\n' \
    $((1000 + i * 250)) $((5000 + i * 250)) \
    "{\"id\":\"$first\",\"human\":true,\"male\":true,\"x\":2,\"hp\":200,\"follower\":true}" \
    "{\"id\":\"$second\",\"human\":true,\"x\":-2,\"hp\":200,\"follower\":true}" \
    "{\"id\":\"$loner\",\"human\":true,\"male\":true,\"y\":10,\"hp\":200}"
done >"$work/snapshots.jsonl"

playSnapshots "$program" "$standin" "$work/snapshots.jsonl"
# Both companions very talkative, before the first look 20 s after the start: each is then a talker on
# nearly every check, so that one check soon offers one of them a word with the other.
known() { curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' "$base/api/fw/npc/$1/traits" | grep -q 200; }
for c in "$first" "$second"; do
  waitFor 100 known "$c" || fail "the program never knew the companion $c"
  curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"values":{"talkative":100,"extroverted":100}}' \
    "$base/api/fw/npc/$c/traits" >/dev/null || fail "the companion's traits were not set"
done

waitFor 600 spoke "$loner" self "Where did I leave those keys." || fail "the man alone never muttered to himself"
companionsTalked() {
  spoke "$first" "$second" "Race you to the corner, slowpoke." || spoke "$second" "$first" "Race you to the corner, slowpoke."
}
waitFor 900 companionsTalked || fail "neither companion talked to the other"
check "the Game Master's feed names the companions' talk" python3 - "$work/feed" <<'PY'
import json, sys
items = [json.loads(l[6:]).get("item", {}) for l in open(sys.argv[1]) if l.startswith("data: ")]
said = [i for i in items if i.get("kind") == "speech" and i["text"] == "Race you to the corner, slowpoke."][0]
assert any(i.get("kind") == "gm" and i["text"] == said["who"].replace(" → ", " talks to ") for i in items), said
PY

curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
python3 - "$work/requests" "$first" "$second" <<'PY' || fail "the Game Master's prompts"
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"] if isinstance(m.get("content"), str))
decisions = [text(b) for b in bodies if "Decide whether one of the player's companions says something" in text(b)]
assert decisions, "the companions' decision was never asked"
# The options of the companion that talked, the man 10 m off among them.
decision = [d for d in decisions if "\nc1_c2: " in d or "\nc2_c1: " in d][0]
i, j = ("1", "2") if "\nc1_c2: " in decision else ("2", "1")
options = dict(line.split(": ", 1) for line in decision.split("\n## Options\n", 1)[1].split("\n\n")[0].splitlines())
for key, ends in [("none", "nothing worth saying, or they just spoke."), (f"c{i}_player", " says something to Jason"),
                  (f"c{i}_c{j}", " (another companion)"),
                  (f"c{i}_self", " mutters something to themselves (now and then: a thought out loud)"),
                  (f"c{i}_phone", " for a short call with someone from their own life (only now and then, in a lull)"),
                  (f"c{i}_o1", ", who's close by (only now and then, when it fits)")]:
    assert options.get(key, "").endswith(ends), f"the option {key}: {options.get(key)}"
mutters = [t for t in map(text, bodies) if "(You're on your own right now. Mutter something to yourself: what's on "
           "your mind, something you see, a complaint, a reminder.)" in t]
assert mutters, "the man's muttering was never asked"
talks = [t for t in map(text, bodies) if "(You're spending time with " in t and " now, naturally: something you notice" in t]
assert talks, "the companion's line was never asked"
PY
[ "$failures" -eq 0 ] || exit 1
echo "ok - with the Game Master on, a man alone mutters and a companion talks to the other, through the real program"
