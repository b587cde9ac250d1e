#!/usr/bin/env bash
# The model choosing a built-in plug-in's action and the plug-in carrying it out, through the real program:
# the plug-in stand-in streams the game, the model test server answers each player line with a plug-in's
# ACTION line, and each case reads back what the user sees (the command the game received, the store file,
# the plug-in's status on the dashboard, the next prompt). Then the romance question's two answers, each
# given from the game's choice box.
#   plugin_actions_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
prog="$work/prog"
mkdir -p "$prog"
fail() {
  echo "FAIL - $*"
  tail -n 30 "$prog/logs/Corvane.log" "$work"/standin*.out 2>/dev/null || true
  exit 1
}

# The cases: the player's line, the model's reply, and the check of what the action did. A later line's
# prompt holds the earlier lines, so the rules go newest first.
lines=("Lend me five hundred" "Have a shot with me" "Fight me then" "Will you go steady with me" "Ask me again")
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "said YES to being", "reply": "Really? That's great.\nTONE: happy"},
  {"api": "chat", "match": "just turned you down", "reply": "Oh. Fine.\nTONE: sad"},
  {"api": "chat", "match": "Ask me again", "reply": "Alright, once more.\nACTION: AskPlayerOut"},
  {"api": "chat", "match": "Will you go steady with me", "reply": "I have a question for you.\nACTION: AskPlayerOut"},
  {"api": "chat", "match": "Fight me then", "reply": "You asked for it.\nACTION: StartBrawl"},
  {"api": "chat", "match": "Have a shot with me", "reply": "Cheers!\nACTION: IncreaseDrunkness PARAMS: {\"amount\": \"30\"}"},
  {"api": "chat", "match": "Lend me five hundred", "reply": "Here you go.\nACTION: LendMoneyToPlayer PARAMS: {\"amount\": \"500\", \"why\": \"rent\"}"},
  {"api": "chat", "reply": "Sure.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
python3 - "$prog/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["plugins"] = {p: {"enabled": True} for p in ("drunk", "sever", "hearts")}
json.dump(c, open(sys.argv[1], "w"))
PY
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"

c() { curl -sS --noproxy '*' -H 'Content-Type: application/json' "$@"; }
post() { c -d "{\"text\":\"$1\",\"target\":\"${2:-}\"}" "$base/api/v1/dialogue/player"; }  # post <line> [<person>]
status() {  # status <plug-in id>: its status on the dashboard's list
  c "$base/api/fw/plugins" | python3 -c 'import json,sys; print(json.dumps([p for p in json.load(sys.stdin) if p["id"]==sys.argv[1]][0]["status"]))' "$1"
}
statusHas() { status "$1" | grep -q -- "$2"; }
tab=$'\t'
id='[0-9a-f]\{32\}'
received() { grep -q -- "^< $1" "$work/standin$game.out"; }  # received <pattern>: a command the game got

# The game: the UI bridge is ready, every choice box is answered with the given button.
playGame() {  # playGame <answer>: a stand-in that answers choices so, until the program sees its people; sets game
  started=$(grep -c 'game start:' "$prog/logs/Corvane.log" || true)
  game=$((${game:-0} + 1))
  cat >"$work/script$game" <<EOF
connect 60
hello pid=0
send {"t":"ui_bridge","ready":true,"hint":true,"status":"ready"}
answer-ui choice ui_answer "a":$1
snapshots 600 every 250 peds=3
EOF
  "$standin" "$work/script$game" >"$work/standin$game.out" 2>&1 &
  standinpid=$!
  pids+=($standinpid)
  waitFor 300 atLeast $((started + 1)) grep -c 'game start:' "$prog/logs/Corvane.log" || fail "the game never starts"
  waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
  # The start forgets people who are not kept; its snapshots show them again.
  waitFor 300 atLeast 3 people || fail "the game's people are not seen"
}
people() { c "$base/api/v1/actors" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'; }
say() { [ "$(post "$@")" = '{"ok":true}' ] || fail "\"$1\" was not taken"; }

waitFor 100 sh -c "curl -sS --noproxy '*' '$base/api/fw/actions' | grep -q '\"name\":\"AskPlayerOut\"'" ||
  fail "the plug-ins' actions were never registered"
playGame 2

say "${lines[0]}"
check "LendMoneyToPlayer hands the player the money in the game" \
  waitFor 300 received "ACT${tab}add_money${tab}$id${tab}.*${tab}-500\$"
check "and writes the debt into the save chain's store" waitFor 100 python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["Debts"]
sys.exit([(x["owes"], x["amount"], x["why"]) for x in d.values()] != [("player", 500, "rent")])' \
  "$prog/saves/default/plugin_sever.json"
check "which Sever's status lists" statusHas sever '"amount": 500'

say "${lines[1]}"
check "IncreaseDrunkness makes the person drunker by the amount named" \
  waitFor 300 statusHas drunk '"level": 30'
check "and the game shows it" received "UI${tab}card${tab}.*drank: buzzed (30/100)${tab}"
say "${lines[2]}"
check "the next prompt tells the person how much they have had" waitFor 300 asked "(drunkness 30/100)"
check "StartBrawl sends the game the fight" waitFor 300 received "ACT${tab}brawl${tab}$id"

# Declined: the question goes to the game's choice box, the answer comes back from it.
say "${lines[3]}"
check "AskPlayerOut puts the question to the player in the game" \
  waitFor 300 received "UI${tab}choice${tab}.*asks you to go steady.${tab}[0-9]*${tab}Accept.Decline"
check "Decline has the person react to being turned down" waitFor 300 asked "just turned you down"
check "and leaves them single" statusHas hearts '"your_relationships": null'

# Accepted, in a game that answers the other button, by another person (the same action of the same
# person within a moment is skipped as a duplicate).
kill "$standinpid" 2>/dev/null || true
wait "$standinpid" 2>/dev/null || true
playGame 1
say "${lines[4]}" 00000000000000010000000000000003
check "Accept has the person react to the yes" waitFor 300 asked "said YES to being"
check "and makes them the player's date on the dashboard" statusHas hearts '"status": "dating"'
check "and in the save chain's store" waitFor 100 python3 -c '
import json, sys
pairs = json.load(open(sys.argv[1]))["pairs"].values()
sys.exit([p["status"] for p in pairs if "player" in (p["a"], p["b"])] != ["dating"])' "$prog/saves/default/plugin_hearts.json"

echo "plugin actions check: $failures failed"
[ "$failures" = 0 ]
