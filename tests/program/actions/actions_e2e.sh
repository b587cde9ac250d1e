#!/usr/bin/env bash
# The action road through the real program. A first start on an empty program folder writes the action
# files (PyYAML reads every one); a second start, after the user edited, deleted and added files, keeps
# and restores them, and then, with the plug-in stand-in streaming snapshots and the model test server
# answering, player lines through the mod API run actions chosen by the model: FollowPlayer (sent as
# the companion script says), its duplicate, a game action sent as it is, and two http actions posting to
# servers on loopback, one of which never answers.
#   actions_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 30 "$prog/logs/Corvane.log" "$work/standin.out" "$work/hooks.out" 2>/dev/null || true
  exit 1
}
prog="$work/prog"
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Try the slow one", "reply": "Fine, fine.\nACTION: SlowMod"},
  {"api": "chat", "match": "Call the mod", "reply": "On it.\nACTION: CallMod PARAMS: {\"where\": [\" pier \", \"beach\"]}"},
  {"api": "chat", "match": "Shout for me", "reply": "(clears throat) Hey you!\nACTION: Shout"},
  {"api": "chat", "match": "Follow me again", "reply": "Right behind you.\nACTION: FollowPlayer\nACTION: Flee\nnot said"},
  {"api": "chat", "match": "Follow me, friend", "reply": "Sure thing.\nACTION: FollowPlayer"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
python3 - "$prog/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["companion_script"] = "follow"
json.dump(c, open(sys.argv[1], "w"))
PY

# Two callbacks on loopback: one records each post and answers, the other takes the connection and
# never answers.
cat >"$work/hooks.py" <<'PY'
import http.server, socket, sys, threading, time
work = sys.argv[1]
class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        with open(work + "/posted.json", "wb") as f:
            f.write(body)
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"ok")
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Hook)
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(8)
def hold():
    held = []
    while True:
        conn, _ = silent.accept()
        held.append(conn)  # read nothing, answer nothing
threading.Thread(target=hold, daemon=True).start()
with open(work + "/hook-ports.tmp", "w") as f:
    f.write(f"{server.server_port} {silent.getsockname()[1]}\n")
import os
os.rename(work + "/hook-ports.tmp", work + "/hook-ports")
server.serve_forever()
PY
python3 "$work/hooks.py" "$work" >"$work/hooks.out" 2>&1 &
pids+=($!)
waitFor 100 test -s "$work/hook-ports" || fail "the callback servers did not start"
read -r hookport silentport <"$work/hook-ports"

startProgram() {  # startProgram <log name>: Corvane on the program folder until its loaders have run
  rm -f "$prog/logs/Corvane.log"
  "$program" --dir "$prog" >"$work/$1" 2>&1 &
  corvane=$!
  pids+=($corvane)
  dashboardPort "$prog" || fail "the log names no dashboard port"
}
stopProgram() {
  stopChild "$corvane"
  waitFor 200 ended "$corvane" || fail "the program did not stop"
}

# 1. An empty program folder gets the files of the built-ins, each with the two comment lines.
startProgram out1
waitFor 100 test -s "$prog/actions/_defaults/FollowPlayer.yaml" || fail "no default files"
python3 - "$prog/actions" <<'PY' || fail "the action files as PyYAML reads them"
import os, sys, yaml
folder = sys.argv[1]
header = ["# Corvane action (Glenmoor action format). Edit freely; delete the file to get the default back.",
          "# Executor types: builtin (a Corvane action), game (a Corvane.asi command), http (a mod's callback)."]
order = ["name", "description", "category", "effect", "experimental", "executor", "parameterMapping",
         "eligibilityRules", "tags", "notification", "eventString", "isShortLived", "triggeringEventTypes",
         "enabled", "defaultPriority", "questEditorId", "scriptName", "executionFunctionName"]
names = sorted(n for n in os.listdir(folder) if n.endswith(".yaml"))
assert names == sorted(os.listdir(os.path.join(folder, "_defaults"))), names
assert len(names) == 71, names
for name in names:
    for path in (os.path.join(folder, name), os.path.join(folder, "_defaults", name)):
        text = open(path, encoding="utf-8").read()
        assert text.split("\n")[:2] == header, path
        data = yaml.safe_load(text)
        keys = list(data)
        assert keys == [k for k in order if k in keys], (path, keys)
        assert {"name", "description", "executor", "parameterMapping", "eligibilityRules", "tags", "eventString",
                "isShortLived", "enabled", "defaultPriority"} <= set(keys), (path, keys)
        assert data["name"] + ".yaml" == name and data["executor"] == {"type": "builtin", "name": data["name"]}
        assert data["enabled"] is True and data["defaultPriority"] == 5 and data["isShortLived"] is True
        for rule in data["eligibilityRules"]:
            assert rule["required"] is True and rule["logicalOperator"] in ("AND", "OR"), rule
step = yaml.safe_load(open(os.path.join(folder, "StepOutOfCar.yaml")))
assert step["parameterMapping"] == [{"type": "speaker"}, {"type": "dynamic", "name": "minutes",
        "description": "how long you'll stand outside at most (1-10, default 5)"}], step["parameterMapping"]
assert step["eligibilityRules"][0]["conditions"][0] == {"decoratorName": "in_player_vehicle",
        "arguments": ["currentActor"], "comparisonOperator": "==", "expectedValue": True}
follow = yaml.safe_load(open(os.path.join(folder, "FollowPlayer.yaml")))
assert follow["eventString"] == "{{ actor.name }} began following {{ player.name }}", follow["eventString"]
PY
echo "ok - an empty program folder gets the action files with their keys in order"
stopProgram

# 2. The user edits one copy, deletes another, keeps a copy of an older program's, an edited
# BecomeBodyguard, and adds actions of their own.
printf '# my own note\n' >>"$prog/actions/WaitHere.yaml"
cp "$prog/actions/WaitHere.yaml" "$work/edited.yaml"
rm "$prog/actions/ComeAlong.yaml"
old='name: StepOutOfCar
description: the words of an older program
enabled: true
'
printf '%s' "$old" >"$prog/actions/StepOutOfCar.yaml"
printf '%s' "$old" >"$prog/actions/_defaults/StepOutOfCar.yaml"
printf 'name: BecomeBodyguard\ndescription: my bodyguard\n' >"$prog/actions/BecomeBodyguard.yaml"
printf 'name: BecomeBodyguard\ndescription: shipped\n' >"$prog/actions/_defaults/BecomeBodyguard.yaml"
cat >"$prog/actions/Shout.yaml" <<'YAML'
name: Shout
description: Shout at someone to back off.
executor:
  type: game
  command: bodyguard
enabled: true
YAML
cat >"$prog/actions/CallMod.yaml" <<YAML
name: CallMod
description: Ask the mod to do it.
executor:
  type: http
  url: http://127.0.0.1:$hookport/act
scriptName: ModScript
executionFunctionName: Run
enabled: true
YAML
cat >"$prog/actions/SlowMod.yaml" <<YAML
name: SlowMod
description: Ask the slow mod.
executor:
  type: http
  url: http://127.0.0.1:$silentport/act
enabled: true
YAML

startProgram out2
waitFor 100 test -s "$prog/actions/ComeAlong.yaml" || fail "the deleted copy did not come back"
cmp -s "$prog/actions/WaitHere.yaml" "$work/edited.yaml" || fail "the edit was not kept"
cmp -s "$prog/actions/StepOutOfCar.yaml" "$prog/actions/_defaults/StepOutOfCar.yaml" || fail "the untouched copy did not follow"
grep -q 'how long you' "$prog/actions/StepOutOfCar.yaml" || fail "the untouched copy is not the new default"
[ "$(cat "$prog/actions/BecomeBodyguard.yaml.old")" = "$(printf 'name: BecomeBodyguard\ndescription: my bodyguard')" ] ||
  fail "the edited BecomeBodyguard was not kept as .old"
[ ! -e "$prog/actions/BecomeBodyguard.yaml" ] && [ ! -e "$prog/actions/_defaults/BecomeBodyguard.yaml" ] ||
  fail "the retired BecomeBodyguard files are still there"
echo "ok - a restart keeps the edit, restores the deleted copy, updates the untouched one, retires BecomeBodyguard"

zero=00000000000000000000000000000000
cat >"$work/script" <<EOF
connect 60
hello pid=0
snapshots 240 every 250 peds=3
expect ACT follow * $zero ""
expect ACT bodyguard * $zero ""
reject ACT flee * * *
EOF
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
standinpid=$!
pids+=($standinpid)
curl -sN --noproxy '*' --max-time 120 "$base/api/stream" >"$work/feed" 2>/dev/null &
pids+=($!)
waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "{\"text\":\"$1\"}" "$base/api/v1/dialogue/player"; }
inFeed() { grep -qF -- "$1" "$work/feed"; }
tab=$'\t'

[ "$(post 'Follow me, friend')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 inFeed '"text":"Sure thing."' || fail "the reply was not spoken as the sentence alone"
waitFor 300 grep -q "< ACT${tab}follow${tab}[0-9a-f]\{32\}${tab}$zero${tab}\$" "$work/standin.out" ||
  fail "no ACT follow at the plug-in"
waitFor 100 inFeed ' → FollowPlayer {}' || fail "no feed line of the action"
curl -sS --noproxy '*' "$base/api/events" | python3 -c '
import json, sys
events = [e for e in json.load(sys.stdin) if e.get("type") == "action"]
assert events, "no action event"
text = events[-1]["text"]
assert text.endswith(" began following Jason"), text
assert events[-1]["data"]["action"] == "FollowPlayer", events[-1]
' || fail "the action event and its rendered text"
echo "ok - FollowPlayer chosen by the model is spoken, sent as the companion script says, logged and told"

[ "$(post 'Follow me again')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 300 inFeed '"text":"Right behind you."' || fail "the second reply was not spoken as the sentence alone"
waitFor 100 inFeed 'FollowPlayer: the same action a moment ago (duplicate skipped)' || fail "no duplicate line"
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
bodies = [json.loads(r["body"]) for r in json.load(sys.stdin) if r.get("api") == "chat"]
dialogue = [b for b in bodies if "Actions you can take now" in str(b["messages"][-1].get("content"))]
assert len(dialogue) >= 2, len(dialogue)
first = dialogue[0]["messages"][-1]["content"]
assert "- `FollowPlayer` \u2014 Start following the player around (you go with them)." in first, first
assert "- `Shout` \u2014 Shout at someone to back off." in first, first
second = dialogue[1]["messages"][-1]["content"]
assert "Actions you took lately (they happened; don" in second and "FollowPlayer (just now)" in second, second
' || fail "the action list and the recent actions in the prompt"
echo "ok - the same action within 45 s is skipped with its feed line; the prompts list the actions and the last one"

[ "$(post 'Shout for me')" = '{"ok":true}' ] || fail "the third line was not taken"
waitFor 300 inFeed '"text":"Hey you!"' || fail "the aside was spoken"
waitFor 300 grep -q "< ACT${tab}bodyguard${tab}[0-9a-f]\{32\}${tab}$zero${tab}\$" "$work/standin.out" ||
  fail "the game action's line was swapped or not sent"
echo "ok - a game file action sends its ACT line unswapped"

[ "$(post 'Call the mod')" = '{"ok":true}' ] || fail "the fourth line was not taken"
waitFor 300 test -s "$work/posted.json" || fail "the mod's callback got nothing"
python3 - "$work/posted.json" <<'PY' || fail "the callback's body"
import json, sys
body = json.load(open(sys.argv[1]))
assert list(body) == ["action", "speaker", "params", "player", "scriptName", "executionFunctionName"], list(body)
assert body["action"] == "CallMod" and body["params"] == {"where": "pier,beach"}, body
assert body["scriptName"] == "ModScript" and body["executionFunctionName"] == "Run", body
assert body["player"]["name"] == "Jason" and body["speaker"]["name"], body
PY
echo "ok - an http action posts its six keys to the mod on loopback"

[ "$(post 'Try the slow one')" = '{"ok":true}' ] || fail "the fifth line was not taken"
waitFor 300 inFeed ' → SlowMod {}' || fail "the slow action did not count as done"
start=$(date +%s.%N)
waitFor 150 inFeed 'Action SlowMod: the mod' || fail "no feed line for the callback that never answered"
python3 -c "import sys; d = $(date +%s.%N) - $start; sys.exit(0 if 3.5 <= d <= 9 else 1)" ||
  fail "the failed callback's line came at the wrong time"
echo "ok - a callback that never answers gives its feed line after 5 s"

# The stand-in's own check of every ACT line it saw, word by word.
wait "$standinpid" || fail "the stand-in's expectations"
echo "ok - the stand-in saw each ACT line, field by field"

stopProgram
python3 - "$prog/saves" <<'PY' || fail "the memory of the decision"
import glob, json, sys
found = False
for path in glob.glob(sys.argv[1] + "/*/npcs.json"):
    store = json.load(open(path))
    records = store.get("npcs", store) if isinstance(store, dict) else store
    for npc in (records.values() if isinstance(records, dict) else records):
        if any("you decided to: start following the player around (you go with them)" in m for m in npc.get("memories") or []):
            found = True
assert found, "no memory of the decision"
PY
echo "ok - the person remembers the decision"
