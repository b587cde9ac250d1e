#!/usr/bin/env bash
# The game's own UI through the installed program: in the simulated game with the real plug-in, its UI
# script on the script host and the program it starts, the TALK prompt stands on the person the player
# faces, using it in voice mode picks that person with a tip the game's UI shows, and the dashboard reports
# what the plug-in said it can do.
#   talk_prompt.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
mkdir -p "$work/game/scripts"
startModelServer "$modelserver" || fail "the model server did not start"
writeLocalConfig
sed -i 's/"use_decisions": false,/"use_decisions": false, "talk_prompt_mode": "voice",/' "$prog/config.json"

# The player stands at (100, 200) facing -x; one person 2 m in front, the camera on them.
cat >"$work/prompt.scenario" <<'SCENARIO'
no-people
person 98 200 30
look 1
run 25000
expect-prompt 1 TALK
use-prompt 1
run 3000
expect-ui Voice chat: talking to
SCENARIO

startGame "$simhost" "$work/prompt.scenario"
waitFor 600 grep -q 'Voice chat: talking to\|simhost: line' "$work/game.out" || true
check "the scenario's steps held" bash -c '! grep -q "simhost: line" "$0"' "$work/game.out"
check "the game's UI showed the voice pick's tip" grep -q 'Voice chat: talking to' "$work/game.out"
curl -sS --noproxy '*' "$base/api/nativeui" >"$work/nativeui"
check "/api/nativeui says the plug-in reported" grep -q '"reported":true' "$work/nativeui"
curl -sS --noproxy '*' "$base/api/state" >"$work/state"
check "the state carries native_hud" grep -q '"native_hud"' "$work/state"
check "the bridge came up" grep -q 'game UI bridge: notices true' "$prog/logs/Corvane.log"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - the TALK prompt stood on the person faced and picked them for voice chat"
