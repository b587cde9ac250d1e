#!/usr/bin/env bash
# A companion, as a player meets one: in the simulated game with the real plug-in, the program it starts and
# the model test server answering from tools/model-server/scripts/companion.json, the player asks a woman to
# come along in the game's text box (tools/simhost/scenarios/companion.scenario). Her answer's action makes
# her a companion (ACT and PKG as the plug-in read them from the pipe), and the player keeps her on the
# dashboard. She keeps her place as the player runs 200 m; halfway the program is ended and the plug-in
# starts it again, which brings her back. Then she takes the passenger seat of the car, stops when told to
# wait and follows when called.
#   companion_scene.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario> <rules>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6 rules=$7
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
startModelServer "$modelserver" "$rules" || fail "the model server did not start"
writeLocalConfig

startGame "$(tracedSimhost "$simhost")" "$scenario" --watch
pids+=("$(cat "$work/game.pid")")

# Asked along, she answers in character and her action makes her the player's companion.
sceneAt "she follows"
sceneStepsHeld
waitFor 100 grep -q "Sure, I'll tag along. Lead the way." "$work/feed" || fail "no spoken answer in the feed"
pipeLines
her=$(grep -oP '^ACT\tbodyguard\t\K[0-9a-f]{32}' "$work/pipe.lines" | head -n 1 || true)
[ -n "$her" ] || fail "no ACT bodyguard reached the plug-in"
check "her answer's speaker is the person made a companion" grep -q "\"speaker_id\":\"$her\",\"speaker\":\"[^\"]*\",\"target_id\":\"player\",\"target\":\"Jason\",\"text\":\"Sure, I'll tag along" "$work/feed"
check "a PKG for her reached the plug-in" grep -qP "^PKG\t$her\t" "$work/pipe.lines"
# The player keeps her: persistent people come back after a restart.
curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "{\"id\":\"$her\"}" "$base/api/fw/persistent/persist" >"$work/kept"
check "the dashboard keeps her" grep -q '"cv_id":"cv-' "$work/kept"

# Halfway up the 200 m the program is ended from outside. The plug-in starts it again at once (its first
# start was more than 20 s before) and the new program brings her back while she runs on.
sceneAt "the player is halfway (100 of 200 m)"
first=$(pgrep -f "^$prog/Corvane --pid" | head -n 1)
[ -n "$first" ] || fail "the program the plug-in started is not running"
pipeLines
before=$(grep -cP "^ACT\t(bodyguard|follow)\t$her\t" "$work/pipe.lines")
kill "$first"
waitFor 300 ended "$first" || fail "the program did not end"
waitFor 300 sh -c "pgrep -f '^$prog/Corvane --pid' | grep -qv '^$first\$'" || fail "the plug-in did not start the program again"
# The restarted program empties the log it starts, so its dashboard line is the only one.
waitFor 300 sh -c "! grep -q 'Corvane stops' '$prog/logs/Corvane.log'" || fail "the restarted program wrote no log"
dashboardPort "$prog" 300 || fail "the restarted program names no dashboard port"
curl -sN --noproxy '*' --max-time 120 "$base/api/stream" >"$work/feed2" 2>/dev/null &
pids+=($!)

# 200 m at a run: she falls back as the player sets off (the follow pace only changes with the player's),
# never so far that the plug-in's catch-up would take over (25 m), and once under way she keeps her place
# (the loose formation's first place is 1.3 m off, a follow stops half a metre short), the restart in
# the second half included.
sceneAt "person 1 kept within"
whole=$(grep -oP '^\[scenario\] person 1 kept within \K[0-9.]+' "$work/game.out" | head -n 1)
stride=$(grep -oP '^\[scenario\] person 1 kept within [0-9.]+ m, within \K[0-9.]+' "$work/game.out" | head -n 1)
check "she never fell back 25 m behind the player ($whole m)" python3 -c "import sys; sys.exit(0 if $whole < 25 else 1)"
check "over the second half she kept within 2.5 m ($stride m)" python3 -c "import sys; sys.exit(0 if $stride <= 2.5 else 1)"
check "the player went 200 m" grep -q '^\[scenario\] the player went 200 m' "$work/game.out"

back() { pipeLines; [ "$(grep -cP "^ACT\t(bodyguard|follow)\t$her\t" "$work/pipe.lines")" -gt "$before" ]; }
waitFor 600 back || fail "the restarted program did not bring her back (no new ACT for her)"
check "the program says she is back" waitFor 300 grep -q 'Picked up where you left off: [^"]* with you again' "$work/feed2"
cv=$(grep -oP '"cv_id":"\K[^"]+' "$work/kept")
curl -sS --noproxy '*' "$base/api/fw/npclist" >"$work/npclist"
check "the restarted program lists her as following" python3 -c '
import json, sys
people = [p for p in json.load(open(sys.argv[1])) if p["cv_id"] == sys.argv[2]]
assert len(people) == 1 and people[0]["following"], people
' "$work/npclist" "$cv"

sceneAt "she rides along"
check "she sits on a passenger seat of the player's car" grep -qP '^\[scenario\] person 1: [0-9.]+ m from the player, rides on seat [0-9]' "$work/game.out"

# Told to wait, she stays where she was while the player goes on 12 m; called, she follows again.
sceneAt "she waits"
sceneAt "she follows again"
sceneStepsHeld
pipeLines
check "the wait reached the plug-in" grep -qP "^ACT\thold_here\t$her\t" "$work/pipe.lines"
check "and the call to come along" grep -qP "^ACT\tcome_along\t$her\t" "$work/pipe.lines"
far=$(grep -oP '^\[scenario\] person 1: \K[0-9.]+(?= m from the player, stands)' "$work/game.out" | head -n 1 || true)
check "she stood still while the player went 12 m away ($far m)" \
  python3 -c "import sys; sys.exit(0 if '$far' and float('$far') >= 10 else 1)"
sceneAt "the player has gone on 20 m"
sceneStepsHeld
near=$(grep -oP '^\[scenario\] person 1: \K[0-9.]+(?= m from the player, follows)' "$work/game.out" | tail -n 1 || true)
# Left where she stood she would be over 20 m behind at the end of the next 20 m.
check "called, she came along the next 20 m ($near m behind)" \
  python3 -c "import sys; sys.exit(0 if '$near' and float('$near') <= 12 else 1)"
grep -q "Fine, I'll wait right here." "$work/feed2" || fail "no answer to \"wait here\""
grep -q "Coming, coming." "$work/feed2" || fail "no answer to \"come on\""

[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - a companion followed, rode along, waited, came along and was brought back after a restart"
