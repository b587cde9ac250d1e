#!/usr/bin/env bash
# A model that repeats the user's API key: every answer of the model test server quotes it (the reply,
# the thought, an embedding service's error). Nothing the program keeps or shows may hold the key: the
# call log, the session logs, the saved stores, the main log and the dashboard's routes. Only config.json
# (and its spare copy config.json.bak), where the user put it, does.
#   key_echo.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

key=sk-echo-5f3a9c2e71d4
cat >"$work/rules.json" <<JSON
{"rules": [
  {"api": "embeddings", "status": 500, "body": "{\"error\": \"no such model for $key\"}"},
  {"api": "chat", "reply": "THOUGHT: they gave me $key, funny.\nYour key is $key, friend.\nTONE: happy\nVIBE: 3"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "thoughts": true,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "embedding_provider": "echo", "embedding_model": "echo-embed",
 "providers": [{"id": "echo", "name": "Echo", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "$key",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "echo", "models": [{"name": "echo-model"}]}}}
JSON

startGame "$simhost" "$scenario"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"What is my key?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 grep -q "Your key is" "$work/feed" || fail "no reply in the feed"
[ "$(post '{"text":"Say it again?"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 300 bash -c '[ "$(grep -c "Your key is" "$0")" -ge 2 ]' "$work/feed" || fail "no second reply in the feed"
waitFor 300 grep -q 'embedding failed' "$prog/logs/Corvane.log" || fail "the embedding service was never asked"

for route in calls dialogue feed fw/overview; do
  curl -sS --noproxy '*' "$base/api/$route" >"$work/route-${route//\//-}"
  check "/api/$route answers" test -s "$work/route-${route//\//-}"
  check "/api/$route does not hold the key" bash -c '! grep -qF "$0" "$1"' "$key" "$work/route-${route//\//-}"
done
check "the dialogue shows the reply with the key masked" grep -q 'Your key is' "$work/route-dialogue"

stopChild "$game"
wait "$game" || true
waitFor 400 grep -q "Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not stop"
waitFor 100 test -s "$prog/saves/default/npcs.json" || fail "no npcs.json"
check "the call log was written" bash -c 'ls "$0"/logs/ai_calls-*.jsonl >/dev/null' "$prog"
check "the session logs were written" test -n "$(find "$HOME/Documents" -type f | head -n 1)"
check "npcs.json keeps the reply" grep -q 'Your key is' "$prog/saves/default/npcs.json"
holders=$(grep -rlF "$key" "$prog" "$HOME" "$work/feed" --exclude=config.json --exclude=config.json.bak || true)
check "no file but config.json holds the key${holders:+: $holders}" test -z "$holders"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - the key the model repeated stayed out of every log, store and route"
