#!/usr/bin/env bash
# A new user's first talk with every feature switched on (biographies, the dialect pass, thoughts, the
# profile, meta and memory roles), through the real boundaries: the simulated game in the rain with the
# real plug-in, the program it starts, the model test server and the system voice. The player names
# their job and asks the person to come along; the checks read what the model server was asked, the
# feed, the dashboard and the saved stores.
#   wired_features.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 40 "$prog/logs/Corvane.log" "$work/game.out" 2>/dev/null || true
  exit 1
}
installInGame "$plugin" "$program" "$voice"

# The town of the first conversation, in heavy rain (the weather "am_rain", 90 per cent).
cat >"$work/town.scenario" <<'SCENARIO'
no-people
person 102 201 30
person 103 198 30
person 98 203 30
look 1
weather 0x2f55e2be 90
SCENARIO
# Places around the town, so that biographies get a real home and a usual day.
cat >"$prog/locations.txt" <<'PLACES'
# id|x|y|z|region|district|category|flags|name|area
1|150|200|30|Vice City|Little Haiti|Homes & Apartments||Palm Court|Little Haiti
2|120|230|30|Vice City|Little Haiti|Shops||Quik Mart|Little Haiti
3|60|180|30|Vice City|Little Haiti|Food & Drink||Sunset Grill|Little Haiti
PLACES

# Each role has its own model name, so the checks can tell the requests apart; the replies key on the
# prompts' own words.
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Sketch who this ambient person is", "reply": "{\"first_name\":\"Rosa\",\"last_name\":\"Diaz\",\"occupation\":\"cashier\",\"age\":37,\"personality\":\"Dry.\",\"speech_style\":\"Clipped, calls everyone man.\",\"home_option\":\"A1\",\"schedule\":[{\"startTime\":0,\"category\":\"home\",\"option\":\"A1\",\"days\":\"daily\"},{\"startTime\":0,\"category\":\"work\",\"option\":\"W1\",\"days\":\"daily\"},{\"startTime\":23,\"category\":\"home\",\"option\":\"A1\",\"days\":\"daily\"}],\"public\":{\"description\":\"a tall woman in a visor\"}}"},
  {"api": "chat", "match": "write a biography", "reply": "{\"summary\":\"Works the till at the Quik Mart.\",\"occupation\":\"cashier\",\"personality\":\"Dry.\",\"speech_style\":\"Clipped, calls everyone man.\",\"address_option\":\"A1\",\"schedule\":[{\"startTime\":0,\"category\":\"home\",\"option\":\"A1\",\"days\":\"daily\"},{\"startTime\":9,\"category\":\"work\",\"option\":\"W1\",\"days\":\"daily\"},{\"startTime\":18,\"category\":\"relax\",\"option\":\"R1\",\"days\":\"daily\"},{\"startTime\":23,\"category\":\"home\",\"option\":\"A1\",\"days\":\"daily\"}],\"public\":{\"face_mood\":\"tired\",\"likes\":\"boats\",\"tone\":\"dry\",\"age\":\"late 30s\",\"speech_style\":\"clipped\",\"description\":\"a tall woman in a visor\"}}"},
  {"api": "chat", "match": "You are a dialect translator[\\s\\S]*Still here, man", "reply": "Yeah man, still here."},
  {"api": "chat", "match": "You are a dialect translator", "reply": "Sure thing, let's roll, man."},
  {"api": "chat", "model": "memory-model", "reply": "I met Jason in the rain; he works at the bank."},
  {"api": "chat", "model": "meta-model", "reply": "{}"},
  {"api": "chat", "match": "Still here\\?", "reply": "Still here, man.\nTONE: neutral"},
  {"api": "chat", "match": "Want to come along\\?", "reply": "THOUGHT: bro, this guy is literally lost, no cap\nSure, let's go.\nTONE: happy\nVIBE: 3"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
role() { echo "{\"provider\": \"local\", \"models\": [{\"name\": \"$1\"}]}"; }
# Friendship comes quickly here, so that one friendly exchange makes a friend.
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "auto_bios": true, "dialect_pass": true, "thoughts": true, "persist_friends": true,
 "acquaintance_at": 0.1, "friend_at": 0.2,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": $(role e2e-model), "CharacterProfileGeneration": $(role bio-model),
           "meta": $(role meta-model), "memory": $(role memory-model), "vision": $(role vision-model)}}
JSON

startGame "$simhost" "$work/town.scenario"
# Every area is installed, so no point waits and the start log names none.
if waiting=$(grep -E ' points? waits?: ' "$prog/logs/Corvane.log"); then fail "a point waits in the whole program: $waiting"; fi

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
requests() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"; }
[ "$(post /api/v1/dialogue/player '{"text":"I work at the bank downtown. My name is Jason. Want to come along?"}')" = '{"ok":true}' ] ||
  fail "the player's line was not taken"
# The answer is said in the person's own dialect, and the kept thought is the cleaned one.
waitFor 400 grep -q "Sure thing, let's roll, man." "$work/feed" || fail "no reply in the person's dialect in the feed"
waitFor 200 grep -q '"kind":"thought"[^}]*"text":"This guy is lost"' "$work/feed" || fail "the kept thought is not the cleaned one"
# After the answer a biography is written; the next line is answered with it.
waitFor 400 grep -q '"kind":"bio"[^}]*Character profile written: Works the till' "$work/feed" || fail "no biography was written"
[ "$(post /api/v1/dialogue/player '{"text":"Still here?"}')" = '{"ok":true}' ] || fail "the player's second line was not taken"
waitFor 400 grep -q "Yeah man, still here." "$work/feed" || fail "no reply to the second line in the feed"

requests
python3 - "$work/requests" <<'PY' || fail "the prompts the model server received"
import json, sys
chats = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
text = lambda b: "\n".join(m["content"] for m in b["messages"])
dialogue = [text(b) for b in chats if "Your turn" in text(b)]
assert len(dialogue) >= 2, f"{len(dialogue)} dialogue prompts"
first, second = dialogue[0], dialogue[-1]
# The world block names the rain and never says it is dry.
assert "Weather: Rain" in first, "the world block does not name the rain"
assert "NOT raining" not in first, "the world block says it does not rain"
# Once the biography is written, the usual day and the rapport note reach the reply's prompt.
assert "Still here?" in second, "the last dialogue prompt is not the second line's"
assert "Usually at this hour you'd be:" in second, "no usual day in the second reply's prompt"
assert "How Jason is doing with you so far" in second, "no rapport note in the second reply's prompt"
assert any("You are a dialect translator" in text(b) for b in chats), "no dialect request"
PY

# The dashboard's state carries the speech curve.
curl -sS --noproxy '*' "$base/api/state" >"$work/state"
python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); assert s.get("speech_curve"), s.get("speech_curve")' "$work/state" ||
  fail "the state has no speech curve"

# A mod's vision hotkey starts a scene description (or says it isn't in this build).
code=$(curl -sS --noproxy '*' -o "$work/hotkey" -w '%{http_code}' -H 'Content-Type: application/json' -d '{}' \
  "$base/api/v1/hotkeys/ruruzuvad")
case "$code" in
  200) waitFor 300 sh -c "grep -q 'ruruzuvad: ' '$prog/logs/Corvane.log' ||
         curl -sS --noproxy '*' http://127.0.0.1:$mport/_control/requests | grep -q vision-model" ||
         fail "the vision hotkey started no scene description" ;;
  501) grep -q "isn't available in this build" "$work/hotkey" || fail "the vision hotkey's 501 says nothing" ;;
  *) fail "the vision hotkey answered $code: $(cat "$work/hotkey")" ;;
esac

# The game closes: the program saves what the person learned and became.
stopChild "$game"
wait "$game" || true
saves="$prog/saves/default"
waitFor 400 grep -q "Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not notice the game closed"
waitFor 400 test -s "$saves/npcs.json" || fail "no npcs.json"
python3 - "$saves/npcs.json" <<'PY' || fail "the saved person"
import json, sys
people = json.load(open(sys.argv[1]))
said = [p for p in people.values() if "I work at the bank downtown." in p.get("player_said", [])]
assert len(said) == 1, f"{len(said)} people keep the player's job"
person = said[0]
bio = person.get("bio") or {}
assert bio.get("summary") == "Works the till at the Quik Mart.", bio
assert "Palm Court" in json.dumps(bio.get("address")), bio.get("address")
assert len(bio.get("schedule") or []) >= 3, bio.get("schedule")
# One friendly exchange with friendship this quick made a friend, kept for good.
assert person.get("persistent") and person.get("cv_id", "").startswith("cv-"), person.get("cv_id")
assert person.get("persist_reason", "").startswith("became Jason's"), person.get("persist_reason")
PY
echo "ok - a first talk with every feature on reaches every built part"
