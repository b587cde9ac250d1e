#!/usr/bin/env bash
# The dashboard's framework pages over real HTTP: the simulated game with the real plug-in and three
# people near the player, the program it starts, and curl on loopback. The assets page, the list of the
# people nearby and the inspector, action and trigger files written by Python's yaml and read back, an
# action run on a person reaching the plug-in, a test event on top of the bus log, memories and a package
# added by hand; then the program alone, restarted, keeps a built-in knowledge entry removed until it is restored.
#   dashboard_pages.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "reply": "Hm.\nTONE: neutral"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
# Three people at 2.2, 2.8 and 3.6 m from the player (at 100, 200, 30).
cat >"$work/street.scenario" <<'SCENARIO'
no-people
person 102 201 30
person 98 202 30
person 103 198 30
look 1
SCENARIO
startGame "$simhost" "$work/street.scenario" --watch

get() { curl -sS --noproxy '*' "$base$1"; }
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
status() { curl -sS --noproxy '*' -o "$work/reply" -w '%{http_code}' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
py() { python3 -c "$1" "${@:2}"; }
first=00000002000000010000000000001001
waitFor 200 sh -c "curl -sS --noproxy '*' $base/api/fw/npcs | grep -q $first" || fail "nobody near the player"

# The assets page.
get /api/fw/assets >"$work/assets"
check "the assets page has its 13 lists and counts, the weather with hash texts" py '
import json, sys
def joaat(text):
    h = 0
    for c in text.lower().encode():
        h = (h + c) & 0xFFFFFFFF; h = (h + (h << 10)) & 0xFFFFFFFF; h ^= h >> 6
    h = (h + (h << 3)) & 0xFFFFFFFF; h ^= h >> 11; return (h + (h << 15)) & 0xFFFFFFFF
d = json.load(open(sys.argv[1]))
assert sorted(d) == sorted(["weather", "emotes", "groups", "speech_contexts", "places", "schemas", "decorators",
    "scripts", "voices", "vehicles", "clothing_count", "package_behaviours", "actions"]), sorted(d)
clear = [w for w in d["weather"] if w["id"] == "am_clear"]
assert clear == [{"id": "am_clear", "name": "Clear", "hash": "%08X" % joaat("am_clear")}], clear
assert len(d["weather"]) == 166 and len(d["groups"]) == 43, (len(d["weather"]), len(d["groups"]))
names = [c["name"] for c in d["speech_contexts"]]
assert names == sorted(names, key=lambda n: n.encode()), "the speech contexts are sorted"
assert [p["name"] for p in d["package_behaviours"]] == ["talk", "hold", "follow", "none"]
assert d["actions"] >= 8 and isinstance(d["clothing_count"], int)
' "$work/assets"

# The people nearby and the inspector.
get /api/fw/npcs >"$work/npcs"
check "the people nearby come nearest first with what the framework knows" py '
import json, sys
d = json.load(open(sys.argv[1]))
rows = d["nearby"]
assert [r["UUID"] for r in rows] == ["00000002000000010000000000001001", "00000002000000020000000000001002",
                                    "00000002000000030000000000001003"], [r.get("UUID") for r in rows]
assert d["known"] >= 3
for r in rows:
    assert "__str__" not in r and r["model"] == "14D7B4E0" and r["memories"] == 0 and r["package_list"] == []
    assert isinstance(r["eligible_actions"], list) and "voice_reference" in r and "lines" in r
' "$work/npcs"
name=$(py 'import json,sys; print(json.load(open(sys.argv[1]))["nearby"][0]["name"])' "$work/npcs")
get "/api/fw/npc?id=$first" >"$work/person"
check "the inspector shows one person in full" py '
import json, sys
d = json.load(open(sys.argv[1]))
assert list(d) == ["info", "record", "packages", "meta", "memories", "actions", "voice", "knowledge"], list(d)
assert d["record"]["id"] == sys.argv[2] and d["info"]["name"] == d["record"]["name"]
assert sorted(d["voice"]) == ["files", "game_voice", "reference", "speech_style", "stock", "tts", "tts_source"], d["voice"]
assert len(d["voice"]["game_voice"]) == 8 and d["voice"]["tts"]
assert d["actions"] and all(set(a) == {"name", "enabled", "eligible", "detail"} for a in d["actions"])
' "$work/person" "$first"
uuid=$(py 'import json,sys; print(json.load(open(sys.argv[1]))["record"]["uuid"])' "$work/person")
lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
for id in "$uuid" "$lower"; do
  check "the inspector finds $id" py 'import json,sys; assert json.load(open(sys.argv[1]))["record"]["id"] == sys.argv[2]' \
    <(get "/api/fw/npc?id=$id") "$first"
done
check "an id that names nobody answers 404" test "$(curl -sS --noproxy '*' -o "$work/reply" -w '%{http_code}' "$base/api/fw/npc?id=Nobody")" = 404
check "with the reason" grep -qx '{"error":"nobody with that id"}' "$work/reply"

# Action files: written by Python's yaml with a comment, saved as sent, read back.
python3 - "$work/action.json" <<'PY'
import json, sys, yaml
text = "# my shrug, kept as written\n" + yaml.safe_dump({"name": "ShrugAtPlayer", "description": "Shrug.",
    "executor": {"type": "game", "command": "hold_here", "arg": "shrug"}, "eligibilityRules": [{"conditions": [{"decoratorName": "is_police", "arguments": ["currentActor"],
        "comparisonOperator": "==", "expectedValue": False}], "required": True}], "enabled": True},
    sort_keys=False)
json.dump({"file": "", "yaml": text}, open(sys.argv[1], "w"))
PY
check "an action file is saved" test "$(post /api/fw/actions/save "@$work/action.json")" = '{"ok":true}'
check "under the action's name, as sent, 0644" py '
import json, os, stat, sys, yaml
path = os.path.join(sys.argv[2], "actions", "ShrugAtPlayer.yaml")
assert open(path).read() == json.load(open(sys.argv[1]))["yaml"]
assert yaml.safe_load(open(path))["executor"]["arg"] == "shrug"
assert stat.S_IMODE(os.stat(path).st_mode) == 0o644, oct(os.stat(path).st_mode)
' "$work/action.json" "$prog"
get /api/fw/actions >"$work/actions"
check "the actions page lists it with its rule and the people who may take it" py '
import json, sys
d = json.load(open(sys.argv[1]))
row = next(a for a in d["actions"] if a["name"] == "ShrugAtPlayer")
assert row["file"] == "ShrugAtPlayer.yaml" and row["source"] == "file", row
assert row["rules"] == ["is_police(currentActor) == false"], row["rules"]
assert row["executor"] == {"type": "game", "command": "hold_here", "arg": "shrug"}, row["executor"]
assert [p["id"] for p in row["eligible_npcs"]] == [p["id"] for p in d["nearby"]] and len(d["nearby"]) == 3
assert d["dir"].endswith("/actions") and d["errors"] == {}
' "$work/actions"
check "its YAML is shown from the file" py '
import json, sys, yaml
d = json.load(sys.stdin)
assert d["file"] == "ShrugAtPlayer.yaml" and d["yaml"].startswith("# my shrug")
assert yaml.safe_load(d["yaml"])["name"] == "ShrugAtPlayer"' < <(get "/api/fw/actions/yaml?name=shrugatplayer")
check "a bad executor is refused" test "$(status /api/fw/actions/save '{"file":"Bad.yaml","yaml":"name: Bad\nexecutor:\n  type: rocket\n"}')" = 400
check "and nothing is written" test ! -e "$prog/actions/Bad.yaml"
check "a run of an unknown action answers 404" test "$(status /api/fw/actions/run '{"name":"NoSuchThing"}')" = 404
check "with the reason" grep -qx '{"error":"no such action"}' "$work/reply"
check "a run on a person is handed on" test "$(post /api/fw/actions/run "{\"name\":\"ShrugAtPlayer\",\"npc\":\"$first\"}")" = '{"ok":true}'
check "and its command reaches the plug-in" waitFor 100 grep -q '\[game\] person [0-9]* stands still' "$work/game.out"
check "switching all actions off" test "$(post /api/fw/actions/toggle '{"all":false}')" = '{"ok":true}'
check "leaves no action on and keeps embedded actions" py '
import json, sys
d = json.load(sys.stdin)
assert d["enabled"] is False and not any(a["enabled"] for a in d["actions"]) and d["embedded"] is True, d["embedded"]
' < <(get /api/fw/actions)
post /api/fw/actions/toggle '{"all":true}' >/dev/null

# Trigger files and a test event on the bus.
python3 - "$work/trigger.json" <<'PY'
import json, sys, yaml
text = "# gunfire note\n" + yaml.safe_dump({"name": "shots_note", "eventCriteria": {"eventType": "gunfire"},
    "response": {"type": "notification", "content": "Shots!"}, "audience": "player"}, sort_keys=False)
json.dump({"file": "shots note.yaml", "yaml": text}, open(sys.argv[1], "w"))
PY
check "a trigger file is saved" test "$(post /api/fw/triggers/save "@$work/trigger.json")" = '{"ok":true}'
check "as sent" py 'import json,sys; assert open(sys.argv[2]).read() == json.load(open(sys.argv[1]))["yaml"]' \
  "$work/trigger.json" "$prog/triggers/shots note.yaml"
check "a trigger without a response type is refused" \
  test "$(status /api/fw/triggers/save '{"file":"half.yaml","yaml":"name: half\neventCriteria:\n  eventType: gunfire\n"}')" = 400
check "naming the field" grep -qx '{"error":"response.type is required"}' "$work/reply"
check "and nothing is written" test ! -e "$prog/triggers/half.yaml"
post /api/fw/triggers/toggle '{"name":"shots_note","enabled":false}' >/dev/null
check "the trigger list shows the file and the switch" py '
import json, sys
d = json.load(sys.stdin)
t = next(t for t in d["triggers"] if t["name"] == "shots_note")
assert t["file_name"] == "shots note.yaml" and t["enabled"] is False and d["enabled"] is True, t
' < <(get /api/fw/triggers)
post /api/fw/triggers/test "{\"eventType\":\"dialogue\",\"originator\":\"$first\",\"data\":{\"speaker\":\"$name\",\"listener\":\"Jason\",\"dialogue\":\"Nice day.\"}}" >"$work/test"
check "a test event is on top of the bus log" py '
import json, sys
sent = json.load(open(sys.argv[1])); bus = json.load(sys.stdin)
assert sent["text"] == sys.argv[2] + " to Jason: \"Nice day.\"", sent
assert bus[0]["id"] == sent["id"] and bus[0]["source"] == "dashboard test" and bus[0]["originator_name"] == sys.argv[2], bus[0]
assert all(a["id"] > b["id"] for a, b in zip(bus, bus[1:])), "newest first"
' "$work/test" "$name" < <(get /api/fw/bus)

# Memories by hand.
check "a memory is added" test "$(post /api/fw/memory/add "{\"id\":\"$first\",\"content\":\"The player tipped well.\",\"importance\":7}")" = '{"ok":true}'
get "/api/fw/memory/npc?id=$first" >"$work/memories"
check "at importance 0.7, without its embedding" py '
import json, sys
m = json.load(open(sys.argv[1]))
assert len(m) == 1 and m[0]["importance"] == 0.7 and m[0]["source"] == "manual", m
assert "embedding" not in m[0] and "embed_model" not in m[0], m[0]' "$work/memories"
memory=$(py 'import json,sys; print(json.load(open(sys.argv[1]))[0]["id"])' "$work/memories")
check "deleting it answers true" test "$(post /api/fw/memory/delete "{\"id\":$memory}")" = '{"deleted":true}'
check "and a second time false" test "$(post /api/fw/memory/delete "{\"id\":$memory}")" = '{"deleted":false}'
check "a search of someone without memories is empty" test "$(post /api/fw/memory/search '{"id":"00000002000000030000000000001003","query":"tips"}')" = '[]'

# Packages by hand: one with a time limit on a person; the player can't have one.
check "a package is added for 30 s" \
  test "$(post /api/fw/packages/add "{\"actor\":\"$first\",\"name\":\"wait_here\",\"behaviour\":\"hold\",\"priority\":30,\"seconds\":30}")" = '{"ok":true}'
check "the package list shows it with its time left" py '
import json, sys
rows = [r for r in json.load(sys.stdin) if r.get("name") == "wait_here"]
assert len(rows) == 1 and rows[0]["left"] in ("30s left", "29s left"), rows
' < <(get /api/fw/packages)
check "the inspector shows it on the person" py '
import json, sys
assert any(p.get("name") == "wait_here" for p in json.load(sys.stdin)["packages"])' < <(get "/api/fw/npc?id=$first")
check "a package for the player is refused" test "$(status /api/fw/packages/add '{"actor":"player","name":"wait_here"}')" = 400
check "with the reason" grep -qx '{"error":"packages are for NPCs"}' "$work/reply"
check "removing it answers true" test "$(post /api/fw/packages/remove "{\"actor\":\"$first\",\"name\":\"wait_here\"}")" = '{"removed":true}'
check "and a second time false" test "$(post /api/fw/packages/remove "{\"actor\":\"$first\",\"name\":\"wait_here\"}")" = '{"removed":false}'

# Knowledge on the program alone: a removed built-in stays removed over a restart until restored.
solo="$work/solo"
mkdir -p "$solo" "$work/solo-runtime"
chmod 700 "$work/solo-runtime"
echo "{\"port\": $((20000 + RANDOM % 20000))}" >"$solo/config.json"
startSolo() {
  CORVANE_RUNTIME_DIR="$work/solo-runtime" "$program" --dir "$solo" >>"$work/solo.out" 2>&1 &
  pids+=($!)
  solopid=$!
  dashboardPort "$solo" 300 || { cat "$work/solo.out"; fail "the program alone names no dashboard port"; }
}
startSolo
get /api/fw/memory >"$work/memory-page"
kept=$(py 'import json,sys; k=json.load(open(sys.argv[1]))["knowledge"]; print(json.dumps(k[1:]))' "$work/memory-page")
dropped=$(py 'import json,sys; print(json.load(open(sys.argv[1]))["knowledge"][0]["id"])' "$work/memory-page")
twice=$(py 'import json,sys; k=json.load(open(sys.argv[1]))["knowledge"]; print(json.dumps([k[0], k[0]]))' "$work/memory-page")
check "two entries of one id are refused" test "$(status /api/fw/knowledge "$twice")" = 400
check "naming the id in quotes" grep -q "\"error\":\"two entries are called \\\\\"$dropped\\\\\"\"" "$work/reply"
check "the entries without one built-in are saved" test "$(post /api/fw/knowledge "$kept")" = '{"ok":true}'
stopChild "$solopid"
waitFor 300 ended "$solopid" || fail "the program did not end"
rm -f "$solo/logs/Corvane.log"
startSolo
check "after a restart the built-in stays removed" py '
import json, sys
assert sys.argv[1] not in [e["id"] for e in json.load(sys.stdin)["knowledge"]]' "$dropped" < <(get /api/fw/memory)
check "restoring brings back one" test "$(post /api/fw/knowledge/restore '{"reset":false}')" = '{"restored":1}'
check "that one" py '
import json, sys
assert sys.argv[1] in [e["id"] for e in json.load(sys.stdin)["knowledge"]]' "$dropped" < <(get /api/fw/memory)

echo "dashboard pages: $failures failed"
[ "$failures" -eq 0 ]
