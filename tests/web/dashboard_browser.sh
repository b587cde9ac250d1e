#!/usr/bin/env bash
# The dashboard page in Debian's headless chromium, driven by dashboard_checks.js: first against the
# program the simulated game starts (three people near the player, the model test server answering),
# then against the program alone, which the checks stop and start again themselves.
#   dashboard_browser.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_check.sh"
source "$here/browser.sh"
needBrowser

installInGame "$plugin" "$program" "$voice"
# The role test's line is held far longer than the page waits; everything else is answered at once.
cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "match": "Reply with exactly: Corvane OK", "delay_ms": 150000, "reply": "Corvane OK"},
           {"api": "chat", "reply": "Hm.\nTONE: neutral"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
cat >"$work/street.scenario" <<'SCENARIO'
no-people
person 102 201 30
person 98 202 30
person 103 198 30
look 1
SCENARIO
startGame "$simhost" "$work/street.scenario" --watch
waitFor 200 sh -c "curl -sS --noproxy '*' $base/api/fw/npcs | grep -q 00000002000000010000000000001001" || fail "nobody near the player"

mkdir -p "$work/solo" "$work/solo-runtime"
chmod 700 "$work/solo-runtime"
CHROMIUM=$chromium BASE=$base MODEL_PORT=$mport PROGRAM=$program SOLO_DIR="$work/solo" SOLO_RUNTIME="$work/solo-runtime" \
  node "$here/dashboard_checks.js"
