#!/usr/bin/env bash
# The Intel Director's stories of people on the move, through the real program with the plug-in stand-in
# playing the street: a forced pass with only the errand stories on sends a passer-by into the corner shop
# nearby (the game is told to walk them there, the Director's log says what they buy, and they mutter about
# it through the model), and, in a second game where nobody is near the shop but a man smokes beside the
# passer-by, has the passer-by join in (the game starts the same scenario, the feed tells it).
#   intel_stories_e2e.sh <Corvane> <model-server> <plugin-standin>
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

cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "reply": "Right then.\nTONE: neutral"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
python3 - "$prog/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
stories = ("seek", "gossip", "npc", "ambush", "argument", "phone", "visit", "cameo", "routine", "carjack", "grudge")
settings = {"director": True, "director_chance": 0, "story_errand": True}
settings.update({"story_" + s: False for s in stories})
c["plugins"] = {"intel": {"enabled": True, "settings": settings}}
json.dump(c, open(sys.argv[1], "w"))
PY
# The game's tables: one corner shop 35 m north of the player, and the scenario 0x1234 is smoking.
runtime="$prog/gamedata/runtime"
mkdir -p "$runtime/locations"
printf 'hash\tname\n1\tMain Street\n' >"$runtime/streets.tsv"
printf 'name\tx\ty\tz\nCorner Mart\t0\t35\t0\n' >"$runtime/locations/convenience_stores.tsv"
printf 'hash\tname\n1234\tWORLD_HUMAN_SMOKING\n' >"$runtime/scenarios.tsv"

walker=5E0000000000000000000000000000D1 smoker=5E0000000000000000000000000000D2
ped() {  # ped <id> <y> <scenario hash or 0>
  local scen=false
  [ "$3" = 0 ] || scen=true
  printf '{"id":"%s","human":true,"male":true,"x":0,"y":%s,"z":0,"hp":200,"mv":"walk","scen":%s,"scnt":%s}' \
    "$1" "$2" "$scen" "$3"
}
street() {  # street <peds...>: two minutes of the same street
  for i in $(seq 0 479); do
    printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200},"peds":[%s]}\n' \
      $((1000 + i * 250)) $((5000 + i * 250)) "$(IFS=,; echo "$*")"
  done
}
# The walker 8 m from the player and 27 m from the shop; later 7 m the other way, 42 m from the shop, with
# the smoker 5 m beyond.
street "$(ped "$walker" 8 0)" >"$work/shop.jsonl"
street "$(ped "$walker" -7 0)" "$(ped "$smoker" -12 4660)" >"$work/smoke.jsonl"

"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"
c() { curl -sS --noproxy '*' -H 'Content-Type: application/json' "$@"; }
status() { c "$base/api/fw/plugins" | python3 -c 'import json,sys; print(json.dumps([p for p in json.load(sys.stdin) if p["id"]=="intel"][0]["status"]))'; }
statusHas() { status | grep -q -- "$1"; }
director() { [ "$(c -o /dev/null -w '%{http_code}' -d '{"cmd":"director_now"}' "$base/api/fw/plugins/intel/run")" = 200 ]; }
tab=$'\t'
received() { grep -q -- "^< $1" "$work/standin$game.out"; }  # received <pattern>: a command the game got

playStreet() {  # playStreet <snapshots file>: a game on that street, until the program plays it; sets game
  kill "${standinpid:-}" 2>/dev/null || true
  wait "${standinpid:-}" 2>/dev/null || true
  started=$(grep -c 'game start:' "$prog/logs/Corvane.log" || true)
  game=$((${game:-0} + 1))
  printf 'connect 60\nhello pid=0\nplay %s every 250\n' "$1" >"$work/script$game"
  "$standin" "$work/script$game" >"$work/standin$game.out" 2>&1 &
  standinpid=$!
  pids+=($standinpid)
  waitFor 300 atLeast $((started + 1)) grep -c 'game start:' "$prog/logs/Corvane.log" || fail "the game never starts"
  waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
  waitFor 300 sh -c "curl -sS --noproxy '*' '$base/api/v1/actors' | grep -q '$walker'" || fail "the walker is not seen"
}

playStreet "$work/shop.jsonl"
check "director_now starts a pass" director
check "the shop errand walks the passer-by to the shop" waitFor 300 received "ACT${tab}goto${tab}$walker${tab}0\{32\}${tab}0.0,35.0,"
check "the Director's log names the shop and the purchase" waitFor 100 statusHas 'Director: [^"]* goes to Corner Mart for '
check "and the passer-by mutters about it through the model" waitFor 300 asked "(You're heading into Corner Mart to grab "

playStreet "$work/smoke.jsonl"
check "director_now starts a pass" director
check "joining in starts the smoker's scenario for the passer-by" \
  waitFor 300 received "ACT${tab}scenario${tab}$walker${tab}0\{32\}${tab}4660:"
check "the feed tells it" waitFor 100 sh -c \
  "curl -sS --noproxy '*' '$base/api/feed' | grep -q ': do what a man is doing: standing, smoking'"
check "and so does the Director's log" statusHas 'Director: [^"]*: do what a man is doing: standing, smoking'

echo "intel stories check: $failures failed"
[ "$failures" = 0 ]
