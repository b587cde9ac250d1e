#!/usr/bin/env bash
# The dashboard following a scene live: the simulated game with the real plug-in and one person in front
# of the player, the model test server answering in character. live_dashboard.js opens the page in
# Debian's headless chromium, asks the person along through the mod API and watches the page; the pipe
# then shows that the follow and the setting saved on the page reached the plug-in.
#   live_dashboard.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario> <rules>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6 rules=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_check.sh"
source "$here/browser.sh"
needBrowser

installInGame "$plugin" "$program" "$voice"
startModelServer "$modelserver" "$rules" || fail "the model server did not start"
writeLocalConfig
startGame "$(tracedSimhost "$simhost")" "$scenario" --watch
pids+=("$(cat "$work/game.pid")")
waitFor 300 sh -c "curl -sS --noproxy '*' $base/api/fw/npcs | grep -q 00000002000000010000000000001001" || fail "nobody near the player"

CHROMIUM=$chromium BASE=$base PROGRAM_DIR=$prog node "$here/live_dashboard.js" || fail "the page did not follow the scene"

# Through to the game: the follow the answer asked for, and the formation with the spacing saved on the
# page (sent in tenths of a metre).
piped() { pipeLines; grep -qP "$1" "$work/pipe.lines"; }
check "the person's follow reached the plug-in" waitFor 300 piped '^ACT\tbodyguard\t00000002000000010000000000001001\t'
tenths=$(python3 -c 'import json, sys; print(round(json.load(open(sys.argv[1]))["formation_spacing"] * 10))' "$prog/config.json")
check "the formation with the spacing saved on the page reached the plug-in" waitFor 300 piped "^FORM\t[0-9]+\t$tenths\t"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - the dashboard followed the scene live, and what was done on it reached the game"
