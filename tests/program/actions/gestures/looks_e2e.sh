#!/usr/bin/env bash
# What the player wears reaches the people's prompts, through the real program: the plug-in stand-in
# plays a player who walks about in one outfit, then stands still in another; the simulated game's
# window (screen.png in the runtime folder) is read by the vision role of the model test server, and the
# next reply's prompt names the new outfit on the player's line of the people nearby.
#   looks_e2e.sh <Corvane> <model-server> <plugin-standin> <screen picture>
set -euo pipefail
program=$1 modelserver=$2 standin=$3 picture=$4
source "$(dirname "$0")/../../../support/program_check.sh"
fail() {
  echo "FAIL - $*"
  tail -n 30 "$prog/logs/Corvane.log" "$work/standin.out" 2>/dev/null || true
  exit 1
}
prog="$work/prog"
mkdir -p "$prog"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "model": "vision-model", "reply": "{\"outfit\": \"red hawaiian shirt, white shorts\"}"},
  {"api": "chat", "match": "Like my shirt", "reply": "Loud. I like it."}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
python3 - "$prog/config.json" <<'PY'
import json, sys
path = sys.argv[1]
config = json.load(open(path))
config["roles"]["vision"] = {"provider": "local", "models": [{"name": "vision-model"}]}
config["player_outfit_vision"] = True
json.dump(config, open(path, "w"))
PY
cp "$picture" "$CORVANE_RUNTIME_DIR/screen.png"

# Snapshots: a man 2 m from the player. For 20 s the player walks (too fast to be looked over) in outfit
# 3, then stands still in outfit 7.
near=11111111111111111111111111111111
python3 - "$work/snaps.txt" "$near" <<'PY'
import json, sys
out, near = sys.argv[1], sys.argv[2]
with open(out, "w") as f:
    for i in range(640):
        walking = i < 80
        ped = {"id": near, "x": 100, "y": 202, "z": 30, "h": 180, "male": True, "human": True, "hp": 200,
               "dead": False, "veh": False, "combat": False, "flee": False, "shoot": False, "pc": 0,
               "mk": "00000000643ab47d", "los": True, "sx": 0.5, "sy": 0.4}
        player = {"id": "0" * 31 + "1", "x": 100, "y": 200, "z": 30, "h": 90, "hp": 200, "maxhp": 200,
                  "male": True, "outfit": 3 if walking else 7, "speed": 4.0 if walking else 0.0,
                  "mk": "000000009b22dbaf"}
        snap = {"t": "snap", "ms": 1000 + i * 250, "gt": 5000 + i * 250, "fg": True, "player": player,
                "clock": {"h": 14, "m": 30, "dow": 3}, "peds": [ped], "vehs": []}
        f.write(json.dumps(snap) + "\n")
PY
cat >"$work/script" <<EOF
connect 60
hello pid=$$
play $work/snaps.txt every 250
EOF

"$program" --dir "$prog" >"$work/out" 2>&1 &
corvane=$!
pids+=($corvane)
dashboardPort "$prog" || fail "the log names no dashboard port"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
# The prompts of the replies to the line, as the model test server received them.
prompts() {
  curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    body = json.loads(r.get("body") or "{}")
    text = "\n".join(str(m.get("content", "")) for m in body.get("messages", []))
    if body.get("model") == "e2e-model" and "Like my shirt" in text:
        print(json.dumps(text))'
}

[ "$(post '{"text":"Like my shirt?"}')" = '{"ok":true}' ] || fail "the first line was not taken"
waitFor 300 atLeast 1 requests "Like my shirt" || fail "the first line got no reply"
prompts | head -n 1 | python3 -c '
import json, sys
text = json.loads(sys.stdin.read())
line = next((l for l in text.splitlines() if "(the player): 2 m from you" in l), None)
assert line, text
assert "wearing" not in line, line
' || fail "the first prompt"
echo "ok - while the player walks about, nobody has looked the outfit over"

# Standing still in the new outfit: the vision role reads it from the middle of the screen.
waitFor 600 atLeast 1 requests "This is a third-person game view" || fail "the new outfit was never read"
waitFor 300 grep -rqs 'Jason is wearing: red hawaiian shirt, white shorts' "$HOME/Documents" ||
  fail "the outfit read was not logged"
[ "$(post '{"text":"Like my shirt now?"}')" = '{"ok":true}' ] || fail "the second line was not taken"
waitFor 300 atLeast 2 requests "Like my shirt" || fail "the second line got no reply"
prompts | tail -n 1 | python3 -c '
import json, sys
text = json.loads(sys.stdin.read())
want = "(the player): 2 m from you, wearing red hawaiian shirt, white shorts"
assert want in text, text
' || fail "the prompt after the change of clothes"
echo "ok - after the change of clothes the reply's prompt names the player's new outfit"
