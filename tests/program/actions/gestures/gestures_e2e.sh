#!/usr/bin/env bash
# Looks and gestures through the real program: with the plug-in stand-in playing snapshots of a person
# next to the player and the model test server answering, a reply's EMOTE line is played as an ACT
# scenario, a reply's paired action sends PAIR and the game's answer makes the notice, the game's
# dictionaries reach the action files' hints, the dashboard plays an emote and edits the fixes (Python
# reads the file), the snapshots' phone scenarios are counted, and a restart undoes the vision check's
# idle relabels.
#   gestures_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 30 "$prog/logs/Corvane.log" "$work/standin.out" 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] && cp -r "$work" "$KEEP_E2E"
  exit 1
}
prog="$work/prog"
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Give me a hug", "reply": "Come here.\nACTION: PairedAnimWithPlayer PARAMS: {\"anim\": \"big hug\"}"},
  {"api": "chat", "match": "Got a light", "reply": "Sure thing.\nEMOTE: smoke"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
# A fix the vision check made from an emote that never started, and one of the user's.
cat >"$prog/emote_fixes.json" <<'JSON'
{"0x53C5566F": {"name": "Idle Stand", "seen": "standing still", "checked": "2026-05-01T10:00:00Z", "by": "vision"},
 "0x9DFF1839": {"name": "Stand Binoculars Look", "checked": "0001-01-01T00:00:00Z", "by": "you"}}
JSON

# Snapshots: the player and one person 2 m away, and a passer-by playing the phone scenario on a phone.
near=11111111111111111111111111111111
python3 - "$work/snaps.txt" "$near" <<'PY'
import json, sys
out, near = sys.argv[1], sys.argv[2]
with open(out, "w") as f:
    for i in range(600):
        ped = {"id": near, "x": 100, "y": 202, "z": 30, "h": 180, "male": True, "human": True, "hp": 200,
               "dead": False, "veh": False, "combat": False, "flee": False, "shoot": False, "pc": 0,
               "mk": "00000000643ab47d", "los": True, "sx": 0.5, "sy": 0.4, "scnt": 0, "ph": False}
        caller = dict(ped, id="2" * 32, x=110, y=210, scnt=0xA98783F1, ph=True)
        snap = {"t": "snap", "ms": 1000 + i * 250, "gt": 5000 + i * 250, "fg": True,
                "player": {"id": "0" * 31 + "1", "x": 100, "y": 200, "z": 30, "h": 90, "hp": 200, "maxhp": 200,
                           "male": True, "outfit": 0, "mk": "000000009b22dbaf"},
                "clock": {"h": 14, "m": 30, "dow": 3}, "peds": [ped, caller], "vehs": []}
        f.write(json.dumps(snap) + "\n")
PY
hug=$((0x2534f4cb))
cat >"$work/script" <<EOF
connect 60
hello pid=0
answer PAIR paired "ok":true,"why":""
answer OUTFIT outfit "ok":true,"k":"ABCDEFGHIJKLMNOPQRSTUVWX"
send {"t":"animdicts","have":[$hug]}
play $work/snaps.txt every 250
EOF

"$program" --dir "$prog" >"$work/out" 2>&1 &
corvane=$!
pids+=($corvane)
dashboardPort "$prog" || fail "the log names no dashboard port"
waitFor 100 grep -q 'emotes: 1 relabel(s) by the vision check undone (they only saw the emote not starting)' \
  "$prog/logs/Corvane.log" || fail "the idle relabel was not undone at start"
python3 - "$prog/emote_fixes.json" <<'PY' || fail "the fixes file after the start"
import json, sys
text = open(sys.argv[1]).read()
fixes = json.loads(text)
assert list(fixes) == ["0x9DFF1839"], fixes
assert text.startswith('{\n  "0x9DFF1839": {\n    "name"'), text
PY
echo "ok - a restart undoes the vision check's idle relabel, logs it and keeps the user's"

"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
curl -sN --noproxy '*' --max-time 150 "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
tab=$'\t'
zero=00000000000000000000000000000000

waitFor 100 grep -q 'paired animations this game has: hug, arm around, kiss, staredown, thumbs up' \
  "$prog/logs/Corvane.log" || fail "the game's dictionaries were not logged"
waitFor 100 grep -q 'one of: hug, arm around, kiss' "$prog/actions/PairedAnimWithPlayer.yaml" ||
  fail "the paired action's file does not list the available animations"
echo "ok - the game's dictionaries are logged and the paired action files list what it has"

[ "$(post /api/v1/dialogue/player '{"text":"Got a light?"}')" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 300 grep -q "< ACT${tab}scenario${tab}$near${tab}$zero${tab}0x53C5566F:6000\$" "$work/standin.out" ||
  fail "the reply's emote was not played"
waitFor 100 grep -qF 'emote \"smoke\" → Stand Smoke (Female, Male) 0x53C5566F' "$work/feed" || fail "no emote feed item"
grep -q '"text":"Sure thing."' "$work/feed" || fail "the emote line was spoken"
curl -sS --noproxy '*' "$base/api/emotes/log" | python3 -c '
import json, sys
log = json.load(sys.stdin)
assert log[0]["query"] == "smoke" and log[0]["method"] == "name match", log[0]
assert log[0]["chosen"]["hash"] == "0x53C5566F" and log[0]["line"] == "Sure thing.", log[0]
' || fail "the search log"
echo "ok - a reply's EMOTE line is played as an ACT scenario, logged and told"

[ "$(post /api/v1/dialogue/player '{"text":"Give me a hug"}')" = '{"ok":true}' ] || fail "the hug line was not taken"
waitFor 300 grep -q "< PAIR${tab}r[0-9]*${tab}player${tab}$near${tab}$hug${tab}$((0x49586478))${tab}$hug${tab}$((0x0f70aa24))${tab}65${tab}0${tab}180${tab}0${tab}4533\$" \
  "$work/standin.out" || fail "no PAIR for the hug"
waitFor 100 grep -qF ': hug' "$work/feed" || fail "no notice of the hug"
echo "ok - the paired action sends PAIR for the hug and the game's yes makes its notice"

[ "$(post /api/emotes/play "{\"id\":\"$near\",\"query\":\"phone\"}")" = '{"ok":true}' ] || fail "the play route"
waitFor 100 grep -q "< ACT${tab}scenario${tab}$near${tab}$zero${tab}0xA98783F1:10000\$" "$work/standin.out" ||
  fail "the dashboard's emote was not played"
echo "ok - the dashboard plays an emote for 10 s"

[ "$(curl -sS --noproxy '*' -o "$work/bad" -w '%{http_code}' -H 'Content-Type: application/json' -d '{"name":"x"}' \
  "$base/api/emotes/fixes")" = 400 ] || fail "a fix without a hash was taken"
grep -q '"hash is required"' "$work/bad" || fail "the error text: $(cat "$work/bad")"
[ "$(post /api/emotes/fixes '{"hash":"0xA98783F1","name":"  Stand Texting ","wrong":false}')" = '{"ok":true}' ] ||
  fail "the fix was not taken"
[ "$(post /api/emotes/fixes '{"hash":"0x03F4C5C7","wrong":true}')" = '{"ok":true}' ] || fail "the wrong mark was not taken"
[ "$(post /api/emotes/fixes '{"hash":"0x03F4C5C7","clear":true}')" = '{"ok":true}' ] || fail "the clear was not taken"
python3 - "$prog/emote_fixes.json" <<'PY' || fail "the fixes file as Python reads it"
import json, sys
text = open(sys.argv[1]).read()
fixes = json.loads(text)
assert list(fixes) == ["0x9DFF1839", "0xA98783F1"], list(fixes)
assert fixes["0xA98783F1"] == {"name": "Stand Texting", "checked": "0001-01-01T00:00:00Z", "by": "you"}, fixes
assert text.startswith('{\n  "0x9DFF1839": {\n    "name": "Stand Binoculars Look",\n    "checked"'), text
PY
curl -sS --noproxy '*' "$base/api/emotes/fixes" | python3 -c '
import json, sys
rows = {r["hash"]: r for r in json.load(sys.stdin)}
row = rows["0xA98783F1"]
assert row["original"] == "Stand Cellphone (stand_cellphone)" and row["group"] == "Phone & Camera", row
assert row["fix"]["name"] == "Stand Texting" and row["fix"]["by"] == "you", row
assert row["seen_ambient"] > 2 and row["seen_on_phone"] == row["seen_ambient"], row
' || fail "the fixes route"
curl -sS --noproxy '*' "$base/api/emotes/search?q=stand+texting" | python3 -c '
import json, sys
hits = json.load(sys.stdin)
assert hits[0]["name"] == "Stand Texting" and hits[0]["hash"] == "0xA98783F1", hits
' || fail "the search does not find the corrected label"
echo "ok - the fixes through curl: 400 without a hash, the file as Python reads it, the counts and the corrected search"

[ "$(post /api/fw/pairedanims/catalog '{"replace":true}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["count"])')" = 32 ] ||
  fail "the paired catalogue reset"
echo "ok - the paired catalogue resets to its 32 built-in rows"

waitFor 300 grep -q "< OUTFIT${tab}r[0-9]*${tab}$near\$" "$work/standin.out" || fail "no OUTFIT for the person talked to"
stopChild "$corvane"
waitFor 200 ended "$corvane" || fail "the program did not stop"
python3 - "$prog/saves" "$near" <<'PY' || fail "the outfit key in the saved record"
import glob, json, sys
records = [r for path in glob.glob(sys.argv[1] + "/*/npcs.json") for r in json.load(open(path)).values()
           if isinstance(r, dict) and r.get("id") == sys.argv[2]]
assert records and records[0]["outfit"] == "abcdefghijklmnopqrstuvwx", records
assert records[0]["outfit_mk"] == "00000000643ab47d", records[0]["outfit_mk"]
PY
echo "ok - the looks task keeps the outfit key of the person talked to, lower-cased, on its model"
