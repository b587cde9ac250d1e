#!/usr/bin/env bash
# The dashboard following a scene live: the simulated game with the real plug-in and one person in front
# of the player, the model test server answering in character. live_dashboard.js opens the page in
# Debian's headless chromium, asks the person along through the mod API and watches the page.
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
startGame "$simhost" "$scenario" --watch
waitFor 300 sh -c "curl -sS --noproxy '*' $base/api/fw/npcs | grep -q 00000002000000010000000000001001" || fail "nobody near the player"

CHROMIUM=$chromium BASE=$base PROGRAM_DIR=$prog node "$here/live_dashboard.js" || fail "the page did not follow the scene"
