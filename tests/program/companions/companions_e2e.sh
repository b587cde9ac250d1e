#!/usr/bin/env bash
# The real program with the plug-in stand-in streaming snapshots (three people near the player) and the
# model test server answering: the person who answers the player stops to talk (PKG talk), its prompt
# says so, and the dashboard lists the package with the time it has left.
#   companions_e2e.sh <Corvane> <model-server> <plugin-standin>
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
  {"api": "chat", "reply": "Sure, let's go.\nTONE: happy"}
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

printf 'connect 60\nhello pid=0\nsnapshots 240 every 250 peds=3\n' >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
curl -sN --noproxy '*' --max-time 60 "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 200 grep -q 'game state: .* -> playing' "$work/prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
[ "$(post '{"text":"Want to come along?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 200 grep -q "Sure, let's go." "$work/feed" || fail "no spoken reply in the feed"
talk=$'^< PKG\t[0-9a-f]{32}\ttalk\t0{32}\twalk$'
waitFor 100 grep -qE "$talk" "$work/standin.out" || fail "the speaker was not stopped to talk"
speaker=$(grep -E "$talk" "$work/standin.out" | head -n1 | cut -f2)
grep -q '"kind":"package"' "$work/feed" || fail "no package item in the feed"

curl -sS --noproxy '*' "$base/api/fw/overview" | python3 -c '
import json, sys
packages = json.load(sys.stdin)["packages"]
talk = [p for p in packages if p["name"] == "Corvane_TalkPackage"]
assert len(talk) == 1, packages
assert talk[0]["actor"] == sys.argv[1], talk
assert talk[0]["behaviour"] == "talk" and talk[0]["priority"] == 50, talk
assert talk[0]["left"].endswith("s left"), talk
' "$speaker" || fail "the dashboard's packages"

curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(sys.stdin) if r.get("api") == "chat"]
dialogue = [b for b in bodies if b["messages"][0]["role"] == "system"]
assert len(dialogue) == 1, len(dialogue)
prompt = dialogue[0]["messages"][-1]["content"]
# A stranger does not know the name of the player yet: the prompt hides it everywhere.
assert "[ENGAGED] in a conversation: you stopped what you were doing to talk with the stranger" in prompt, prompt
' || fail "the package text in the prompt the model server received"
echo "ok - the person answering the player stops to talk and knows it"
