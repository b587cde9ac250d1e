#!/usr/bin/env bash
# The real program with the plug-in stand-in playing recorded snapshot lines into its pipe: the senses'
# events reach the dashboard's event stream, and of three companions one reacts to an arrest through
# the model test server.
#   senses_e2e.sh <Corvane> <model-server> <plugin-standin> <sequences folder>
set -euo pipefail
program=$1 modelserver=$2 standin=$3 sequences=$4
source "$(dirname "$0")/../../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 20 "$work/prog/logs/Corvane.log" "$work/standin.out" 2>/dev/null || true
  exit 1
}
mkdir -p "$work/prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "The police just arrested", "reply": "Damn, they got you.\nTONE: neutral"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
# The senses' own reactions only: the dialogue's narrator, witnesses and Game Master stay out of it (they
# would name the people whose events the checks read).
cat >"$work/prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "auto_bios": false,
 "config_version": "2.1.26", "narration": false, "witness_reactions": false, "gm_reactions": false,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || fail "the log names no dashboard port"
curl -sN --noproxy '*' --max-time 60 -D "$work/feed.head" "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 100 grep -qs '200' "$work/feed.head" || fail "the event stream did not open"

# The recordings, one after another; the arrest comes once the turns of the first two have had their time.
printf 'connect 60\nhello pid=0\nplay %s every 250\nplay %s every 250\nwait 12000\nplay %s every 250\nwait 3000\n' \
  "$sequences/people.jsonl" "$sequences/player.jsonl" "$sequences/busted.jsonl" >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 || fail "the stand-in's script failed"

count() { grep -o "\"kind\":\"$1\"" "$work/feed" | wc -l; }
waitFor 100 atLeast 1 count player_wasted || fail "the recordings' last event never arrived"
for want in weapon_drawn:1 weapon_holstered:1 threat_response:1 started_running:1 siren_passing:1 entered_vehicle:1 \
            fell:1 went_swimming:1 left_vehicle:1 player_picked_up:2 player_put_down:2 walked_inside:1 \
            walked_outside:1 ran_red_light:1 player_busted:1 player_wasted:1; do
  kind=${want%:*} n=${want#*:}
  check "$kind $n time(s)" test "$(count "$kind")" -eq "$n"
done
# One weapon_drawn: the gun drawn 30 m away, not the first-seen armed man's, nor the companion's. The car
# entered is the woman's 10 m away, not the one the man 30 m away got into.
check "the car entered is the woman's, 10 m away" grep -q 'a woman got into a vehicle as the driver' "$work/feed"
check "no car entered 30 m away" bash -c "! grep -q 'a man got into a vehicle' '$work/feed'"

busted() {
  curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" |
    python3 -c 'import json,sys; print(sum("The police just arrested" in r.get("body","") for r in json.load(sys.stdin)))'
}
waitFor 200 atLeast 1 busted || fail "no companion answered the arrest"
check "one companion answers the arrest" test "$(busted)" -eq 1
# The first of them in the snapshot speaks in the game; the other two stay silent.
waitFor 100 grep -q "Damn, they got you." "$work/feed" || fail "the answer to the arrest was not said"
check "the first companion speaks" grep -qP '^< SPEAK\t5E000000000000000000000000000021\t1' "$work/standin.out"
check "the other two do not" bash -c "! grep -qP '^< SPEAK\t5E00000000000000000000000000002[23]\t1' '$work/standin.out'"
[ "$failures" -eq 0 ] || exit 1
echo "ok - recorded snapshots give the senses' events and one companion's reaction"
