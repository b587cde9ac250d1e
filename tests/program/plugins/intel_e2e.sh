#!/usr/bin/env bash
# Intel in the real program with the plug-in stand-in streaming the game: the tick schedules the Director
# while the game plays, and the status, cancel_all, director_now and a misspelt command answer through the
# dashboard's plug-in routes under curl.
#   intel_e2e.sh <Corvane> <plugin-standin>
set -euo pipefail
program=$1 standin=$2
source "$(dirname "$0")/../../support/program_check.sh"
prog="$work/prog"
mkdir -p "$prog"
off='"story_seek": false, "story_gossip": false, "story_ambush": false, "story_argument": false,
     "story_phone": false, "story_visit": false, "story_cameo": false, "story_errand": false,
     "story_routine": false, "story_carjack": false, "story_grudge": false'
cat >"$prog/config.json" <<JSON
{"config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "player_name": "Jason",
 "plugins": {"intel": {"enabled": true, "settings": {"director": true, "director_chance": 0, "story_npc": true, $off}}}}
JSON
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"
c() { curl -sS --noproxy '*' -H 'Content-Type: application/json' "$@"; }
status() { c "$base/api/fw/plugins" | python3 -c 'import json,sys; print(json.dumps([p for p in json.load(sys.stdin) if p["id"]=="intel"][0]["status"]))'; }
statusHas() { status | grep -q "$1"; }
run() { c -o "$work/body" -w '%{http_code}' -d "{\"cmd\":\"$1\"}" "$base/api/fw/plugins/intel/run"; }

check "the errand actions are registered within a pass" \
  waitFor 100 sh -c "curl -sS --noproxy '*' '$base/api/fw/actions' | grep -q '\"name\":\"FetchPerson\"'"
check "the feed tells the switch" waitFor 100 sh -c "curl -sS --noproxy '*' '$base/api/feed' | grep -q 'Plugin on: Intel'"
check "before the game plays nothing is scheduled" statusHas '"director_next": ""'

printf 'connect 60\nhello pid=0\nsnapshots 400 every 250 peds=3\n' >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
waitFor 200 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
check "while it plays the tick schedules the Director some minutes ahead" waitFor 100 statusHas '"director_next": "[34]m[0-9]*s"'
check "with no errands both lists are null" statusHas '"errands": null, "finished": null'

check "cancel_all answers 200" test "$(run cancel_all)" = 200
check "with its text" grep -qx '"all errands cancelled"' "$work/body"
check "director_now answers 200" test "$(run director_now)" = 200
check "with its text" grep -qx '"the Director is looking for a story"' "$work/body"
check "the forced pass ignores the chance of 0 and hands a beat to the Game Master" \
  waitFor 100 statusHas 'Director: handed a beat to the Game Master'
check "a misspelt command answers 400" test "$(run cancel_al)" = 400
check "naming it in quotes" grep -qx '{"error":"unknown command \\"cancel_al\\""}' "$work/body"

echo "intel check: $failures failed"
[ "$failures" = 0 ]
