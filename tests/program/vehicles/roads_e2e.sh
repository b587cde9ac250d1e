#!/usr/bin/env bash
# The real program with the plug-in stand-in playing hand-made snapshots into its pipe and the model test
# server answering: a companion at the wheel crashes the player's car at 52 mph and speaks as the driver,
# then the player crashes with the companion riding along, then hits a man with the companion watching;
# each prompt reaches the model word for word. Then "radiomenu" and the keys through the HUD send the
# chosen station as VEHCTL, and GET /api/fw/worldevents answers the 13 road events in order.
#   roads_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "as the driver: it was you", "reply": "That was on me, sorry!\nTONE: scared"},
  {"api": "chat", "match": "React to it right now, to the", "reply": "Watch the road!\nTONE: angry"},
  {"api": "chat", "match": "you just saw it", "reply": "Oh no, is he okay?\nTONE: scared"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "auto_bios": false,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "quick_bios": false, "witness_reactions": false,
 "narration": false,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON

mate=5E0000000000000000000000000000D1 man=5E0000000000000000000000000000D2
# snap <ms> <player fields> <people>: one snapshot line.
snap() { printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200,%s},"peds":[%s]}\n' "$1" "$(($1 + 4000))" "$2" "$3"; }
matePed() { printf '{"id":"%s","human":true,"male":false,"x":1,"y":0,"z":0,"follower":true,"veh":true,"inpv":true,"drv":%s}' "$mate" "$1"; }
manPed() { printf '{"id":"%s","human":true,"male":true,"x":6,"y":0,"z":0,"hitv":%s}' "$man" "$1"; }
{
  # 12 s riding at 52 mph with the companion at the wheel, then the crash and 8 s standing.
  for i in $(seq 0 47); do snap $((1000 + i * 250)) '"veh":true,"speed":23.25' "$(matePed true)"; done
  for i in $(seq 0 31); do snap $((13000 + i * 250)) '"veh":true,"speed":0' "$(matePed true)"; done
  # 20 s later the player drives at 15 m/s with the companion riding along and crashes.
  for i in $(seq 0 7); do snap $((21000 + i * 250)) '"veh":true,"drv":true,"speed":15' "$(matePed false)"; done
  for i in $(seq 0 39); do snap $((23000 + i * 250)) '"veh":true,"drv":true,"speed":6,"vcol":true' "$(matePed false)"; done
  # Driving on slowly, the player hits a man 6 m away.
  for i in $(seq 0 3); do snap $((33000 + i * 250)) '"veh":true,"drv":true,"speed":5' "$(matePed false),$(manPed false)"; done
  for i in $(seq 0 31); do snap $((34000 + i * 250)) '"veh":true,"drv":true,"speed":5' "$(matePed false),$(manPed true)"; done
} >"$work/roads.jsonl"

"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"

key() { printf 'send {"t":"key","vk":%d,"down":true}\nsend {"t":"key","vk":%d,"down":false}\n' "$1" "$1"; }
{
  printf 'connect 60\nhello pid=0\nplay %s every 250\n' "$work/roads.jsonl"
  # 8 stations, the third playing: three rows down is the sixth, three steps on.
  printf 'send {"t":"radiomenu","n":8,"i":2}\n'
  key 40; key 40; key 40; key 13
  printf 'expect VEHCTL radio_set 3 within 10000\nwait 1000\n'
} >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
standinPid=$!
pids+=($standinPid)
waitFor 300 grep -qs 'game state: not running -> playing' "$prog/logs/Corvane.log" || fail "the game never played"

wait "$standinPid" || fail "the stand-in's script failed: $(tail -n 5 "$work/standin.out")"
check "the car menu sent the sixth station as three steps" grep -q $'< VEHCTL\tradio_set\t3' "$work/standin.out"

# The companion was never told the player's name, so the prompt the model gets calls the player "the
# stranger" wherever the reaction's text named them.
waitFor 300 asked '(You were driving and you just crashed the car at about 52 mph, with the stranger riding with you. React right now, as the driver: it was you at the wheel.)' ||
  fail "the companion at the wheel never spoke as the driver"
waitFor 300 asked "You're riding in the stranger's vehicle, the stranger is driving, and this just happened: the stranger crashed their vehicle into something at 34 mph. React to it right now, to the stranger." ||
  fail "the passenger never reacted to the player's crash"
waitFor 300 asked "(You're with the stranger and you just saw it: the stranger hit a man with their vehicle (they're down). React out loud right now, to the stranger.)" ||
  fail "the companion never reacted as a witness"
check "one driver reaction, and no passenger reaction to the companion's own crash" \
  test "$(requests 'you just crashed the car at about 52 mph')$(requests 'is NOT driving')" = "10"

curl -sS --noproxy '*' "$base/api/fw/worldevents" >"$work/table" || fail "GET /api/fw/worldevents failed"
check "the 13 road events in order" python3 -c '
import json, sys
rows = json.load(open(sys.argv[1]))
ids = [r["id"] for r in rows]
assert ids == ["player_crash", "player_big_crash", "player_hit_ped", "player_vehicle_fire", "player_burnout", "car_crash",
               "bike_crash", "ped_hit_by_car", "burnout", "horn", "vehicle_fire", "rollover", "speeding"], ids
assert all(list(r) == ["id", "name", "description", "importance", "narrate"] for r in rows)
assert rows[1] == {"id": "player_big_crash", "name": "Player big crash",
                   "description": "A high-speed crash, a rollover or the engine wrecked.", "importance": 5, "narrate": True}
' "$work/table"
[ "$failures" -eq 0 ] || exit 1
echo "ok - road reactions, the car menu and the road events table through the real program"
