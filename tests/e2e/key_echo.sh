#!/usr/bin/env bash
# A model that repeats the user's API key: every answer of the model test server quotes it (the reply,
# the thought, an embedding service's error), as it is and in the other forms a text carries it: written
# with JSON escapes, upper-cased, spaced out, percent-encoded. Nothing the program keeps or shows may hold
# the key in any form: the call log, the session logs, the saved stores, the main log and the dashboard's
# routes. Only config.json (and its spare copy config.json.bak), where the user put it, does.
#   key_echo.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

key=sk-echo-5f3a9c2e71d4
python3 - "$key" >"$work/rules.json" <<'PY'
import json, sys
key = sys.argv[1]
escaped = "".join("\\u%04x" % ord(c) for c in key)
spaced = " ".join(key)
percent = "".join("%%%02X" % ord(c) for c in key)
print(json.dumps({"rules": [
    {"api": "embeddings", "status": 500, "body": '{"error": "no such model for %s (%s)"}' % (escaped, key)},
    {"api": "chat", "reply": "THOUGHT: they gave me %s, funny.\nYour key is %s, friend: %s, %s, %s.\nTONE: happy\nVIBE: 3"
                             % (key, key, key.upper(), spaced, percent)},
]}))
PY
# Whether a text holds the key in any form: escapes undone (also escapes of escapes), percent-encoding
# undone, blanks dropped, case folded.
cat >"$work/holds.py" <<'PY'
import re, sys, urllib.parse
key = sys.argv[1]
def holds(text):
    for _ in range(3):
        text = re.sub(r"\\+u([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), text)
    text = urllib.parse.unquote(text)
    return key in re.sub(r"[\s\u00a0\u200b]+", "", text).lower()
found = [path for path in sys.argv[2:] if holds(open(path, encoding="utf-8", errors="replace").read())]
print("\n".join(found))
sys.exit(1 if found else 0)
PY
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

call=$(curl -sS --noproxy '*' "$base/api/calls?limit=1" | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["id"])')
for route in calls "calls/$call" dialogue feed fw/overview log; do
  curl -sS --noproxy '*' "$base/api/$route" >"$work/route-${route//\//-}"
  check "/api/$route answers" test -s "$work/route-${route//\//-}"
  check "/api/$route does not hold the key in any form" bash -c '! grep -qF "$0" "$1" && python3 "$2" "$0" "$1" >/dev/null' \
    "$key" "$work/route-${route//\//-}" "$work/holds.py"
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
mapfile -t files < <(find "$prog" "$HOME" -type f ! -name config.json ! -name config.json.bak ! -name '*.wav' ! -name '*.so' \
  ! -name Corvane ! -name corvane-voice; echo "$work/feed")
forms=$(python3 "$work/holds.py" "$key" "${files[@]}" || true)
check "no file but config.json holds the key in another form${forms:+: $forms}" test -z "$forms"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - the key the model repeated stayed out of every log, store and route"
