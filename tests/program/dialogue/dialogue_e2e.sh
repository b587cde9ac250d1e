#!/usr/bin/env bash
# The real program with the plug-in stand-in streaming snapshots (three people near the player) and the
# model test server answering: two player lines through the mod API reach the model with the same system
# message, and the reply shows in the feed as spoken.
#   dialogue_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 20 "$work/prog/logs/Corvane.log" "$work/standin.out" 2>/dev/null || true
  exit 1
}
mkdir -p "$work/prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Now\\?", "reply": "Right now, yeah.\nTONE: neutral"},
  {"api": "chat", "reply": "THOUGHT: They seem fine.\nSure, let's go.\nTONE: happy"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$work/prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || fail "the log names no dashboard port"

printf 'connect 60\nhello pid=0\nsnapshots 160 every 250 peds=3\n' >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
curl -sN --noproxy '*' --max-time 60 "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 200 grep -q 'game state: .* -> playing' "$work/prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
chats() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests"; }
[ "$(post '{"text":"Want to come along?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 200 grep -q "Sure, let's go." "$work/feed" || fail "no spoken reply in the feed"
[ "$(post '{"text":"Now?"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 200 grep -q "Right now, yeah." "$work/feed" || fail "no second reply in the feed"

chats | python3 -c '
import json, sys
requests = [r for r in json.load(sys.stdin) if r.get("api") == "chat"]
bodies = [json.loads(r["body"]) for r in requests]
dialogue = [b for b in bodies if b["messages"][0]["role"] == "system"]
assert len(dialogue) == 2, len(dialogue)
assert dialogue[0]["messages"][0] == dialogue[1]["messages"][0], "system messages differ"
last = dialogue[1]["messages"][-1]["content"]
assert "Now?" in last, last
history = dialogue[1]["messages"][1]["content"]
assert "Sure, let" in history, history
' || fail "the prompts the model server received"
grep -q '"kind":"speech"' "$work/feed" || fail "no speech item"
grep -q '"tone":"happy"' "$work/feed" || fail "the speech item lacks its tone"
echo "ok - two player lines answered end to end"
