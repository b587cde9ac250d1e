#!/usr/bin/env bash
# The real program with the plug-in stand-in playing snapshots into its pipe: the man the player talks
# to is offered the things to do here in his prompt, and when a stranger dies beside the player's
# companion, the companion reacts through the model test server.
#   near_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "just died right next to you", "reply": "No! Somebody call for help!\nTONE: scared"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "auto_bios": false,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "quick_bios": false, "witness_reactions": false,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON

man=5E0000000000000000000000000000C1 mate=5E0000000000000000000000000000C2 stranger=5E0000000000000000000000000000C3
# 12 s beside a man and a companion; then 8 s in which a stranger by the companion dies.
ped() { printf '{"id":"%s","human":true,"male":true,"x":%s,"hp":%s,"dead":%s,"follower":%s}' "$@"; }
for i in $(seq 0 47); do
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200},"peds":[%s,%s]}\n' \
    $((1000 + i * 250)) $((5000 + i * 250)) "$(ped "$man" 1 200 false false)" "$(ped "$mate" 3 200 false true)"
done >"$work/talk.jsonl"
for i in $(seq 0 31); do
  dead=$([ "$i" -lt 8 ] && echo false || echo true)
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200},"peds":[%s,%s,%s]}\n' \
    $((14000 + i * 250)) $((18000 + i * 250)) "$(ped "$man" 1 200 false false)" "$(ped "$mate" 3 200 false true)" \
    "$(ped "$stranger" 6 "$([ "$dead" = true ] && echo 0 || echo 200)" "$dead" false)"
done >"$work/death.jsonl"

"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"

printf 'connect 60\nhello pid=0\nplay %s every 250\nplay %s every 250\nwait 4000\n' \
  "$work/talk.jsonl" "$work/death.jsonl" >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
standinPid=$!
pids+=($standinPid)
waitFor 300 grep -qs 'game state: not running -> playing' "$prog/logs/Corvane.log" || fail "the game never played"
curl -sS --noproxy '*' -H 'X-Corvane-Mod: e2e' -H 'Content-Type: application/json' \
  -d '{"text": "Anything to do around here?"}' "$base/api/v1/dialogue/player" >"$work/said" || fail "the player's line was refused"

waitFor 300 asked 'Anything to do around here?' || fail "the player's line never reached the model"
check "the man is offered the things to do here" \
  test "$(requests '- L1: the nearest seat or spot to sit, lean or hang out at (whatever is right here)')" -ge 1
wait "$standinPid" || fail "the stand-in's script failed"
waitFor 300 asked 'just died right next to you. React out loud NOW' ||
  fail "the companion never reacted to the death"
check "one reaction for the one death" test "$(requests 'just died right next to you')" -eq 1
check "the session log tells of it" grep -rqs 'companions react: ' "$HOME" "$prog"
[ "$failures" -eq 0 ] || exit 1
echo "ok - the things to do here and a death beside a companion through the real program"
