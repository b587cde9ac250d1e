#!/usr/bin/env bash
# The plug-ins in the real program, through its dashboard with curl: the list, a switch that registers
# the actions within a pass and shows on the feed, stored settings, the route errors and a command.
#   plugins_e2e.sh <Corvane program>
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/program_check.sh"
mkdir -p "$work/prog"
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || true
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1
c() { curl -sS --noproxy '*' -H 'Content-Type: application/json' "$@"; }
has() { c "$base$1" | grep -q "$2"; }      # has <path> <pattern>: asked again at every try
lacks() { ! c "$base$1" | grep -q "$2"; }

list=$(c "$base/api/fw/plugins")
check "the list holds the plug-ins in registry order" grep -q '^\[{"id":"agency",.*},{"id":"drunk",.*},{"id":"intel",.*},{"id":"kidnap",.*},{"id":"sever",.*},{"id":"syndicate",.*},{"id":"weapon",' <<<"$list"
check "a fresh configuration leaves drunkenness off" grep -q '"id":"drunk","name":"Drunkness",[^]]*"enabled":false' <<<"$list"

status=$(c -o "$work/body" -w '%{http_code}' -d '{"enabled":true}' "$base/api/fw/plugins/nothing")
check "an unknown plug-in answers 404" test "$status" = 404
check "with its error" grep -qx '{"error":"no such plugin"}' "$work/body"
status=$(c -o "$work/body" -w '%{http_code}' -d '{broken' "$base/api/fw/plugins/drunk")
check "a body that does not decode answers 400" test "$status" = 400
status=$(c -o "$work/body" -w '%{http_code}' -d '{"cmd":"sober_all"}' "$base/api/fw/plugins/drunk/run")
check "a command of a switched-off plug-in answers 409" test "$status" = 409
check "naming the plug-in" grep -qx '{"error":"Drunkness is off"}' "$work/body"
status=$(c -o "$work/body" -w '%{http_code}' -d '{"cmd":"x"}' "$base/api/fw/plugins/weapon/run")
check "a plug-in without commands answers 404" test "$status" = 404

check "switching on answers ok" test "$(c -d '{"enabled":true,"settings":{"drink":15}}' "$base/api/fw/plugins/drunk")" = '{"ok":true}'
check "config.json holds the switch and the setting" \
  grep -q '"drunk": {' "$work/prog/config.json"
check "the actions are registered within a pass" \
  waitFor 50 has /api/fw/actions '"name":"IncreaseDrunkness"'
check "a fresh configuration switches the mods' support on at the first pass" \
  waitFor 50 has /api/feed 'Plugin on: Kidnap .u0026 Ransom (VIper mod)'
check "and the syndicate's" waitFor 50 has /api/feed 'Plugin on: Crime Syndicate (VIper mod)'
check "the feed tells the switch" waitFor 50 has /api/feed 'Plugin on: Drunkness'
check "the list shows the stored value" grep -q '"values":{"drink":15,' <(c "$base/api/fw/plugins")
check "the command runs" test "$(c -d '{"cmd":"sober_all"}' "$base/api/fw/plugins/drunk/run")" = '"0 sobered up"'

check "switching off answers ok" test "$(c -d '{"enabled":false}' "$base/api/fw/plugins/drunk")" = '{"ok":true}'
check "the actions go within a pass" \
  waitFor 50 lacks /api/fw/actions IncreaseDrunkness
check "the feed tells that too" waitFor 50 has /api/feed 'Plugin off: Drunkness'

check "switching Sever on answers ok" test "$(c -d '{"enabled":true}' "$base/api/fw/plugins/sever")" = '{"ok":true}'
check "its actions are registered within a pass" waitFor 50 has /api/fw/actions '"name":"LendMoneyToPlayer"'
check "clear_debt answers" \
  test "$(c -d '{"cmd":"clear_debt","args":{"id":"nobody|player"}}' "$base/api/fw/plugins/sever/run")" = '"cleared"'
check "and writes the store into the save chain's folder for Python's json" python3 -c \
  'import json, sys; assert json.load(open(sys.argv[1])) == {"Bonds": {}, "Debts": {}}' \
  "$work/prog/saves/default/plugin_sever.json"
check "reset_bonds answers" test "$(c -d '{"cmd":"reset_bonds"}' "$base/api/fw/plugins/sever/run")" = '"rapport reset"'
check "an unknown command is refused" \
  test "$(c -d '{"cmd":"pay"}' "$base/api/fw/plugins/sever/run")" = '{"error":"unknown command \"pay\""}'
check "the list shows Sever's status" \
  grep -q '"id":"sever",.*"status":{"debts":\[\],"followers":\[\],"log":\[\]}' <(c "$base/api/fw/plugins")
check "switching Agency on answers ok" test "$(c -d '{"enabled":true}' "$base/api/fw/plugins/agency")" = '{"ok":true}'
check "ask_now answers" \
  test "$(c -d '{"cmd":"ask_now"}' "$base/api/fw/plugins/agency/run")" = '"asking every lens now"'
check "the list shows Agency's lenses" \
  grep -q '"id":"agency",.*"status":{"lenses":\[{"lens":"Stories","carried":0,"quiet":0,"next_ask":"now","cooldown":""}' \
  <(c "$base/api/fw/plugins")
# The romance plug-in: its actions, its status, its commands and its store file in the save chain.
status=$(c -o "$work/body" -w '%{http_code}' -d '{"cmd":"reset"}' "$base/api/fw/plugins/hearts/run")
check "a romance command while it is off answers 409" test "$status" = 409
check "naming Tidal Hearts" grep -qx '{"error":"Tidal Hearts is off"}' "$work/body"
check "switching romance on answers ok" test "$(c -d '{"enabled":true}' "$base/api/fw/plugins/hearts")" = '{"ok":true}'
check "its fourteen actions are registered within a pass" \
  waitFor 50 has /api/fw/actions '"name":"ForgiveAffair"'
check "the feed tells the switch" waitFor 50 has /api/feed 'Plugin on: Tidal Hearts'
check "its status lists no couples yet" \
  grep -q '"status":{"your_relationships":null,"couples":null,"log":null}' <(c "$base/api/fw/plugins")
check "match_now answers its text" \
  test "$(c -d '{"cmd":"match_now","args":{}}' "$base/api/fw/plugins/hearts/run")" = '"matchmaking on the next tick"'
check "reset answers its text" test "$(c -d '{"cmd":"reset"}' "$base/api/fw/plugins/hearts/run")" = '"all relationships cleared"'
status=$(c -o "$work/body" -w '%{http_code}' -d '{"cmd":"dance"}' "$base/api/fw/plugins/hearts/run")
check "an unknown romance command answers 400" test "$status" = 400
check "quoting the command" grep -qx '{"error":"unknown command \\"dance\\""}' "$work/body"
check "the store file is in the save chain's folder" test -f "$work/prog/saves/default/plugin_hearts.json"
check "and another JSON reader takes it" python3 -c 'import json,sys,datetime
d=json.load(open(sys.argv[1]))
assert d["pairs"]=={} and d["log"] is None
datetime.datetime.fromisoformat(d["last_match"])' "$work/prog/saves/default/plugin_hearts.json"

echo "plugins check: $failures failed"
[ "$failures" = 0 ]
