#!/usr/bin/env bash
# The real program with the plug-in stand-in playing snapshots into its pipe: the sneaking player's
# words reach the man beside them as an unseen voice (the model hears it so, a bystander turns to it and
# the event stream tells of it), a change of clothes is an activity, and in a fight the shout task lets
# people shout through the model test server.
#   fights_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
prog=$work/prog  # the shared fail shows its log
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "A voice from somewhere out of sight says", "reply": "Who's there?\nTONE: scared"},
  {"api": "chat", "match": "One quick shout", "reply": "[QUIET]"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "auto_bios": false,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "quick_bios": false, "speech_noise": true, "combat_chatter": true, "combat_chatter_s": 2,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]},
           "combat": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON

listener=5E0000000000000000000000000000A1 bystander=5E0000000000000000000000000000A2
friend=5E0000000000000000000000000000B1 foe=5E0000000000000000000000000000B2
# 20 s of sneaking beside two men who do not see the player, with a change of clothes 5 s in; then 12 s of
# a fight beside a companion.
for i in $(seq 0 79); do
  outfit=$([ "$i" -lt 20 ] && echo 11 || echo 12)
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200,"stealth":true,"outfit":%d},"peds":[%s,%s]}\n' \
    $((1000 + i * 250)) $((5000 + i * 250)) "$outfit" \
    "{\"id\":\"$listener\",\"human\":true,\"male\":true,\"x\":1,\"hp\":200,\"sees\":false}" \
    "{\"id\":\"$bystander\",\"human\":true,\"male\":true,\"x\":3,\"hp\":200,\"sees\":false}"
done >"$work/sneaking.jsonl"
for i in $(seq 0 47); do
  printf '{"t":"snap","ms":%d,"gt":%d,"fg":true,"player":{"hp":200,"maxhp":200,"combat":true,"outfit":12},"peds":[%s,%s]}\n' \
    $((30000 + i * 250)) $((40000 + i * 250)) \
    "{\"id\":\"$friend\",\"human\":true,\"x\":2,\"hp\":200,\"follower\":true}" \
    "{\"id\":\"$foe\",\"human\":true,\"x\":8,\"hp\":$((200 - i)),\"combat\":true,\"tgt\":\"player\"}"
done >"$work/fight.jsonl"

"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"
curl -sN --noproxy '*' --max-time 90 -D "$work/feed.head" "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 100 grep -qs '200' "$work/feed.head" || fail "the event stream did not open"

printf 'connect 60\nhello pid=0\nplay %s every 250\nplay %s every 250\nwait 2000\n' \
  "$work/sneaking.jsonl" "$work/fight.jsonl" >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
standinPid=$!
pids+=($standinPid)
waitFor 300 grep -qs 'game state: not running -> playing' "$prog/logs/Corvane.log" || fail "the game never played"
curl -sS --noproxy '*' -H 'X-Corvane-Mod: e2e' -H 'Content-Type: application/json' \
  -d '{"text": "Hello there"}' "$base/api/v1/dialogue/player" >"$work/said" || fail "the player's line was refused"
wait "$standinPid" || fail "the stand-in's script failed"

count() { grep -o "\"kind\":\"$1\"" "$work/feed" | wc -l; }
waitFor 100 atLeast 1 requests 'A voice from somewhere out of sight says: "Hello there"' ||
  fail "the man beside the player was never asked about an unseen voice"
check "the unaware man names the player as someone out of sight" test "$(requests 'someone out of sight')" -ge 1
check "nobody hears the player's name" test "$(requests 'Jason says to you')" -eq 0
check "the unseen voice is on the event stream" test "$(count unseen_voice)" -ge 1
check "the bystander turns to the voice" grep -qP "^< ACT\tface\t$bystander\t0{32}" "$work/standin.out"
check "the change of clothes is an activity" grep -q 'Jason changed clothes' "$work/feed"
check "one change of clothes" test "$(grep -o 'Jason changed clothes' "$work/feed" | wc -l)" -eq 1
waitFor 100 atLeast 1 requests 'One quick shout, at most eight words' || fail "nobody shouted in the fight"
# The player's name reaches only those who know it: the companion here met the player just now.
check "the companion shouts alongside the player" test "$(requests "You're fighting alongside")" -ge 1
[ "$failures" -eq 0 ] || exit 1
echo "ok - the hidden player's words, an activity and the shouts of a fight through the real program"
