#!/usr/bin/env bash
# Things, money and the group's walk through the real program: with the plug-in stand-in playing
# snapshots of an armed player next to a person and the model test server answering, the person becomes
# a companion and takes the player's pistol (drop_weapon, the game's "weapon" report, ACT givewpn, the
# "givewpn" answer, HASWPN 6 s later holding the hash, ACT wpnammo); given_weapons.json holds it (read
# by Python); a typed /formation sends FORM and a typed /give and /pay move an item and money; after the
# stop config.json and npcs.json show the moved items.
#   belongings_e2e.sh <Corvane> <model-server> <plugin-standin>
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
# Each rule answers its own line only (later prompts hold the earlier lines in their history).
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "says to you: .{1,2}Take my pistol", "reply": "Thanks, I'll keep it safe.\nACTION: AcceptItemFromPlayer PARAMS: {\"item\": \"pistol\"}"},
  {"api": "chat", "match": "says to you: .{1,2}Come with me", "reply": "Sure, lead the way.\nACTION: FollowPlayer"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
# The game's weapon table names the pistol.
cp -r "$(dirname "$0")/../../gamedata/fixtures/gamedata" "$prog/gamedata"

near=11111111111111111111111111111111
zero=00000000000000000000000000000000
pistol=453432689
python3 - "$work" "$near" <<'PY'
import json, sys
work, near = sys.argv[1], sys.argv[2]
n = 0
for part, count in (("snaps1", 120), ("snaps2", 8), ("snaps3", 44), ("snaps4", 200)):
    with open(f"{work}/{part}.txt", "w") as f:
        for _ in range(count):
            ped = {"id": near, "x": 100, "y": 202, "z": 30, "h": 180, "male": True, "human": True, "hp": 200,
                   "dead": False, "veh": False, "combat": False, "flee": False, "shoot": False, "pc": 0,
                   "mk": "00000000643ab47d", "los": True, "sx": 0.5, "sy": 0.4, "cash": 0}
            snap = {"t": "snap", "ms": 1000 + n * 250, "gt": 5000 + n * 250, "fg": True,
                    "player": {"id": "0" * 31 + "1", "x": 100, "y": 200, "z": 30, "h": 90, "hp": 200, "maxhp": 200,
                               "male": True, "outfit": 0, "mk": "000000009b22dbaf", "armed": True},
                    "clock": {"h": 14, "m": 30, "dow": 3}, "peds": [ped], "vehs": []}
            f.write(json.dumps(snap) + "\n")
            n += 1
PY
# The game reports the pick-up at once: every ACT line gets a "weapon" report, which only a hand-over
# waiting for one takes.
cat >"$work/script" <<EOF
connect 60
hello pid=0
answer HASWPN haswpn "ok":true,"have":[$pistol]
answer ACT weapon "from":"player","hash":$pistol,"ok":true
play $work/snaps1.txt every 250
expect ACT drop_weapon $near $zero player within 100
play $work/snaps2.txt every 250
expect ACT givewpn $near $zero $pistol within 100
send {"t":"givewpn","id":"$near","hash":$pistol,"ok":true}
play $work/snaps3.txt every 250
expect HASWPN * $near $pistol within 100
expect ACT wpnammo $near $zero $pistol within 100
play $work/snaps4.txt every 250
EOF

"$program" --dir "$prog" >"$work/out" 2>&1 &
corvane=$!
pids+=($corvane)
dashboardPort "$prog" || fail "the log names no dashboard port"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
tab=$'\t'

[ "$(post /api/v1/dialogue/player '{"text":"Come with me"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 200 grep -q "< ACT${tab}bodyguard${tab}$near${tab}" "$work/standin.out" || fail "the person did not follow"
[ "$(post /api/v1/dialogue/player '{"text":"Take my pistol"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 300 grep -q "< ACT${tab}drop_weapon${tab}$near${tab}$zero${tab}player\$" "$work/standin.out" ||
  fail "the player's pistol was not dropped for the person"
echo "ok - the companion takes the player's pistol: the game drops it for them"
waitFor 300 grep -q "< ACT${tab}givewpn${tab}$near${tab}$zero${tab}$pistol\$" "$work/standin.out" ||
  fail "the game's report of the hand-over did not give the weapon"
waitFor 300 grep -q "< HASWPN${tab}r[0-9]*${tab}$near${tab}$pistol\$" "$work/standin.out" || fail "no inventory check"
waitFor 100 grep -q "< ACT${tab}wpnammo${tab}$near${tab}$zero${tab}$pistol\$" "$work/standin.out" || fail "no ammunition"
grep -q 'givewpn: .* has the Pistol (confirmed)' "$prog/logs/Corvane.log" || fail "the confirmation was not logged"
echo "ok - the weapon is given, found in the inventory 6 s later and loaded"

ledger=$(find "$prog/saves" -name given_weapons.json | head -n 1)
[ -n "$ledger" ] || fail "no given_weapons.json"
python3 - "$ledger" "$pistol" <<'PY' || fail "the ledger file"
import json, os, sys
text = open(sys.argv[1]).read()
ledger = json.loads(text)
assert list(ledger.values()) == [[int(sys.argv[2])]], ledger
assert text == json.dumps(ledger, indent=2, sort_keys=True), text
assert not os.path.exists(sys.argv[1] + ".tmp")
PY
echo "ok - given_weapons.json holds the companion's pistol, keys sorted, indented by two spaces"

[ "$(post /api/v1/dialogue/player '{"text":"/formation wedge 3"}')" = '{"ok":true}' ] || fail "the formation line"
waitFor 100 grep -q "< FORM${tab}3${tab}30${tab}0${tab}1${tab}1${tab}75${tab}1\$" "$work/standin.out" ||
  fail "no FORM for the wedge"
echo "ok - /formation wedge 3 sends FORM 3 30"
[ "$(post /api/v1/dialogue/player '{"text":"/give lighter"}')" = '{"ok":true}' ] || fail "the give line"
[ "$(post /api/v1/dialogue/player '{"text":"/pay $25"}')" = '{"ok":true}' ] || fail "the pay line"
waitFor 200 grep -q "< ACT${tab}add_money${tab}$near${tab}$zero${tab}25\$" "$work/standin.out" || fail "no money sent"
echo "ok - /pay \$25 sends the money"

stopChild "$corvane"
waitFor 300 ended "$corvane" || fail "the program did not stop"
npcs=$(find "$prog/saves" -name npcs.json | head -n 1)
python3 - "$prog/config.json" "$npcs" "$near" <<'PY' || fail "the moved items on file"
import json, sys
config = json.load(open(sys.argv[1]))
assert "pistol" not in [i.lower() for i in config.get("player_items") or []], config.get("player_items")
people = json.load(open(sys.argv[2]))
records = people.values() if isinstance(people, dict) else people
found = [p for p in records if isinstance(p, dict) and p.get("id") == sys.argv[3]]
assert found, "the person is not in npcs.json"
items = found[0]["items"]
assert items.count("Pistol") == 1 and "lighter" in items, items
assert found[0]["bucked"] == 25, found[0]["bucked"]
PY
echo "ok - config.json and npcs.json show the moved items and the money"
