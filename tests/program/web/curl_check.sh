#!/usr/bin/env bash
# Starts the real program on a private folder and talks to its dashboard server with curl.
#   curl_check.sh <Corvane program> [<model-server program>]
set -euo pipefail
program=$1
models=${2:-}
source "$(dirname "$0")/../../support/program_check.sh"
mkdir -p "$work/prog"
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || true
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1

about=$(curl -sS --noproxy '*' "$base/api/v1")
check "discovery names the API" grep -q '"name":"Corvane API"' <<<"$about"
check "discovery says the game is not connected" grep -q '"game_connected":false' <<<"$about"

status=$(curl -sS --noproxy '*' -o "$work/body" -w '%{http_code}' "$base/api/nothing")
check "an unknown API path answers 404" test "$status" = 404
check "with the plain-text not-found body" grep -qx '404 page not found' "$work/body"

status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -X POST -H 'Origin: http://evil.example' \
  -H 'Content-Type: application/json' -d '{"name":"Evil"}' "$base/api/v1/mods/register")
check "a cross-origin POST is refused" test "$status" = 403
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -H 'Host: rebound.example' "$base/api/v1")
check "a foreign Host is refused" test "$status" = 403

curl -sS --noproxy '*' -H 'Content-Type: application/json' -X POST -H 'X-Corvane-Mod: shell' -d '{"name":"ShellMod","version":"0.9"}' \
  "$base/api/v1/mods/register" >"$work/register"
check "registration answers ok" grep -qx '{"ok":true}' "$work/register"
check "mods.json holds the mod" waitFor 100 grep -q '"name": "ShellMod"' "$work/prog/mods.json"
check "the mod is listed" grep -q '"name":"ShellMod"' <(curl -sS --noproxy '*' "$base/api/v1/mods")
check "the feed line was logged" grep -q 'API: mod ShellMod 0.9 registered' "$work/prog/logs/Corvane.log"

curl -sS --noproxy '*' -D "$work/head" -o /dev/null "$base/"
check "the page is served without caching" grep -qi '^cache-control: no-store' "$work/head"
curl -sS --noproxy '*' -D "$work/head" -o "$work/manual" "$base/API.md"
check "the manual is served" grep -q 'API (v1)' "$work/manual"

# A callback that leads to the program's own server would have it call itself at each turn, until every
# connection and thread is taken: refused, on any loopback name of the server's port. Each row: route,
# body, status.
while IFS='|' read -r path body want; do
  got=$(curl -sS --noproxy '*' -o "$work/loop" -w '%{http_code}' -H 'Content-Type: application/json' --data-binary "$body" \
    "$base$path")
  check "$path with a callback to $(grep -o 'http://[^"]*' <<<"$body") answers $want" test "$got" = "$want"
  [ "$want" != 400 ] || check "saying why" grep -q "must not lead to Corvane's own server" "$work/loop"
done <<ROWS
/api/v1/decorators|{"name":"loop","mode":"url","url":"http://127.0.0.1:$port/api/v1/decorators/loop/call"}|400
/api/v1/decorators|{"name":"loop","mode":"url","url":"http://localhost:$port/api/v1/templates/render"}|400
/api/v1/actions|{"name":"Loop","description":"x","callbackUrl":"http://127.0.0.1:$port/api/v1/actions/Loop/execute"}|400
/api/v1/llm/custom-prompt|{"template":"Say hi","callbackUrl":"http://localhost:$port/api/v1/events"}|400
/api/v1/decorators|{"name":"elsewhere","mode":"url","url":"http://127.0.0.1:9/value"}|200
ROWS
check "no self-calling function was registered" bash -c '! grep -q "\"name\":\"loop\"" <(curl -sS --noproxy "*" "$0/api/v1/decorators")' "$base"

# Save chains: the switch answers ok, and the list shows the new current chain.
switched=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"Name":"second run"}' "$base/api/v1/savechain")
check "a save chain switch answers ok" test "$switched" = '{"ok":true}'
chains=$(curl -sS --noproxy '*' "$base/api/v1/savechain")
check "the chain list names the new chain as current" grep -q '"current":"second run","chains":\[.*"second run"' <<<"$chains"
status=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -o "$work/chain-error" -w '%{http_code}' -d '{"name":" / "}' "$base/api/fw/savechain")
check "a chain name of nothing usable answers 400" test "$status" = 400
check "with the switch's own error" grep -q '"error":"a save chain needs a name' "$work/chain-error"

# Per-person plug-in fields and the built-in trigger files of a first start.
defined=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"plugin":"Drunk ","key":"level","min":0,"max":100}' "$base/api/fw/meta/define")
check "a field definition answers with its full name" test "$defined" = '{"ok":true,"field":"drunk.level"}'
check "the definitions list it" grep -q '"plugin":"drunk","key":"level","type":"number"' <(curl -sS --noproxy '*' "$base/api/fw/meta/defs")
status=$(curl -sS --noproxy '*' -o "$work/meta" -w '%{http_code}' "$base/api/fw/npc/meta?id=nobody")
check "the fields of an unknown person answer 404" test "$status" = 404
status=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -o "$work/meta" -w '%{http_code}' -d '{"id":"nobody","field":"drunk.level","value":5}' \
  "$base/api/fw/npc/meta")
check "a value for an unknown person answers 400" test "$status" = 400
check "with the reason" grep -q '"error":"no NPC nobody"' "$work/meta"
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -H 'Origin: http://evil.example' \
  -H 'Content-Type: application/json' -d '{"plugin":"x","key":"y"}' "$base/api/fw/meta/define")
check "a cross-origin field definition is refused" test "$status" = 403
check "the built-in trigger files were written" test -f "$work/prog/triggers/corvane_wanted_player_thought.yaml"
check "the companion pack's triggers were added" test -f "$work/prog/triggers/leonida_weather_shift.yaml"
check "with their marker" test -s "$work/prog/triggers/.sunbelt_almanac_added"
todo=$(curl -sS --noproxy '*' "$base/api/fw/todo")
check "the checklist opens with the dialogue model" grep -q '^\[{"id":"llm","title":"Dialogue LLM' <<<"$todo"
check "and names the save chain" grep -q '"id":"chain","title":"Save chain: ' <<<"$todo"
almanac=$(curl -sS --noproxy '*' "$base/api/fw/almanac")
check "the pack is off" grep -q '"on":false' <<<"$almanac"
check "with its fifteen triggers loaded" grep -q '"triggers":15' <<<"$almanac"
status=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -o /dev/null -w '%{http_code}' -d '{on' "$base/api/fw/almanac")
check "a switch that does not decode answers 400" test "$status" = 400

# The event stream: a registration publishes a feed line, which the stream carries.
curl -sS --noproxy '*' -N --max-time 60 "$base/api/stream" >"$work/stream" 2>/dev/null &
stream=$!
for _ in $(seq 1 100); do
  curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"name":"StreamMod","version":"1"}' "$base/api/v1/mods/register" >/dev/null
  grep -q 'Mod connected: StreamMod 1' "$work/stream" && break
  sleep 0.1
done
stopChild "$stream"
wait "$stream" 2>/dev/null || true
check "the event stream carries the feed line" grep -q '^data: {"type":"feed","item":{.*"text":"Mod connected: StreamMod 1"}}$' "$work/stream"

# The dashboard's routes: the state map, the log, the call list, and masked secrets.
state=$(curl -sS --noproxy '*' "$base/api/state")
check "the state map says the game is not running" grep -q '"game_state":"not running"' <<<"$state"
check "the state map has no world before a snapshot" bash -c '! grep -q "\"world\":" <<<"$0"' "$state"
check "the log is a list of lines" grep -q '^\[".*dashboard: http://localhost' <(curl -sS --noproxy '*' "$base/api/log")
curl -sS --noproxy '*' -D "$work/head" -o /dev/null "$base/api/calls?limit=5"
check "the call list counts the calls" grep -qi '^x-total-count: [0-9]' "$work/head"
status=$(curl -sS --noproxy '*' -o "$work/call" -w '%{http_code}' "$base/api/calls/not-a-number")
check "an unknown call answers 404 not found" test "$status" = 404
check "with its error" grep -qx '{"error":"not found"}' "$work/call"
settings=$(curl -sS --noproxy '*' "$base/api/settings")
check "the settings leave the providers out" grep -q '"providers":null' <<<"$settings"
status=$(curl -sS --noproxy '*' -o "$work/big" -w '%{http_code}' -H 'Content-Type: application/json' \
  --data-binary @<(head -c 5000000 /dev/zero | tr '\0' a) "$base/api/settings")
check "a settings body over the cap answers 413" test "$status" = 413

if [ -n "$models" ]; then
  startModelServer "$models" || true
  check "the model test server starts" test -n "${mport:-}"
  saved=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "{\"base_url\":\"http://127.0.0.1:$mport/v1\",\"api_key\":\"sk-curl-check-98765\"}" \
    "$base/api/providers/openai")
  check "a provider's address and key are saved" test "$saved" = '{"ok":true}'
  check "the key is shown masked" grep -q '"api_key":"\(\\u2022\|•\)\{4\}8765"' <(curl -sS --noproxy '*' "$base/api/providers")
  check "and never in the clear" bash -c '! curl -sS --noproxy "*" "$0/api/providers" | grep -q sk-curl-check' "$base"
  tested=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"model":"check-model"}' "$base/api/providers/openai/test")
  check "the provider test answers the model's reply" test "$tested" = '{"reply":"Hello from the model test server."}'
  status=$(curl -sS --noproxy '*' -o "$work/moved" -w '%{http_code}' -H 'Content-Type: application/json' \
    -d "{\"base_url\":\"http://localhost:$mport/v1\",\"api_key\":\"••••8765\"}" "$base/api/providers/openai")
  check "a new host with the masked key is refused" test "$status" = 400
  roles=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"roles":{"default":{"provider":"openai","models":[{"name":"check-model"}]}}}' \
    "$base/api/roles")
  check "the roles are saved" test "$roles" = '{"ok":true}'
  role=$(curl -sS --noproxy '*' -X POST "$base/api/roles/default/test")
  check "the role test answers the model's reply" test "$role" = '{"reply":"Hello from the model test server."}'
  check "the overview lists the calls" grep -q '"recent":\[{"id":' <(curl -sS --noproxy '*' "$base/api/fw/overview")

  # Who may change the program: its own page, the mod API's one origin, and programs (no Origin), with
  # bodies sent as JSON. A page on another port of this computer is another site; the key that names the
  # provider list in another case is the list all the same. Each row: origin, content type, path, body,
  # the status.
  attack='{"Providers":[{"id":"openai","base_url":"http://127.0.0.1:9/v1","api_key":"\u2022\u2022\u2022\u20228765"}]}'
  knowledge=$(curl -sS --noproxy '*' "$base/api/fw/memory" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["knowledge"]))')
  while IFS='|' read -r origin type path body want; do
    args=(-sS --noproxy '*' -o "$work/who" -w '%{http_code}' -X POST -H "Content-Type: $type" --data-binary "$body")
    [ -z "$origin" ] || args+=(-H "Origin: $origin")
    got=$(curl "${args[@]}" "$base$path")
    check "$path from '${origin:-a program}' as $type answers $want" test "$got" = "$want"
  done <<ROWS
http://localhost:9999|text/plain|/api/settings|$attack|403
http://127.0.0.1:9999|application/json|/api/settings|$attack|403
|text/plain;charset=UTF-8|/api/settings|$attack|415
|application/x-www-form-urlencoded|/api/fw/knowledge|[]|415
|multipart/form-data; boundary=x|/api/fw/npcs/clear|{"mode":"all"}|415
http://localhost:9999|application/json|/api/fw/knowledge|[]|403
http://localhost|application/json|/api/fw/knowledge|[]|403
http://localhost:9999|application/json|/api/v1/savechain|{"name":"stolen"}|403
null|application/json|/api/v1/savechain|{"name":"stolen"}|403
|application/json|/api/settings|$attack|200
http://localhost:$port|application/json|/api/player|{"name":"Jason"}|200
http://127.0.0.1:$port|application/json|/api/settings|{"player_items":["a map"]}|200
http://localhost|application/json|/api/v1/mods/register|{"name":"PortEighty"}|200
ROWS
  check "the provider keeps its address" grep -q "\"base_url\": \"http://127.0.0.1:$mport/v1\"" "$work/prog/config.json"
  check "and its key" grep -q '"api_key": "sk-curl-check-98765"' "$work/prog/config.json"
  check "nothing was sent to the other address" bash -c '! grep -q "127.0.0.1:9/" "$0"' "$work/prog/config.json"
  tested=$(curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"model":"check-model"}' "$base/api/providers/openai/test")
  check "the provider still answers" test "$tested" = '{"reply":"Hello from the model test server."}'
  check "the knowledge is all there" test "$(curl -sS --noproxy '*' "$base/api/fw/memory" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["knowledge"]))')" = "$knowledge"
  check "the save chain stays" grep -q '"current":"second run"' <(curl -sS --noproxy '*' "$base/api/v1/savechain")
  check "the own page's change is saved" grep -q '"a map"' "$work/prog/config.json"
  check "the mod API's origin registered its mod" grep -q '"name":"PortEighty"' <(curl -sS --noproxy '*' "$base/api/v1/mods")
fi

# Settings have bounds: a plug-in's settings, one post's settings, and config.json as a whole.
big() { python3 -c 'import json,sys; print(json.dumps({sys.argv[1]: {sys.argv[2] + str(i): "v" * 1000 for i in range(int(sys.argv[3]))}}))' "$@"; }
status=$(curl -sS --noproxy '*' -o "$work/plugin" -w '%{http_code}' -H 'Content-Type: application/json' \
  --data-binary "$(big settings k 70)" "$base/api/fw/plugins/drunk")
check "a plug-in settings post over 64 KB answers 413" test "$status" = 413
for round in 1 2; do
  status=$(curl -sS --noproxy '*' -o "$work/plugin" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "$(big settings "r$round-" 40)" "$base/api/fw/plugins/drunk")
done
check "a plug-in's settings that would pass 64 KB answer 413" test "$status" = 413
check "saying so" grep -q "the settings of .* would take [0-9]* KB, more than the 64 KB they may take" "$work/plugin"
for key in male_voices female_voices gemini_male_voices gemini_female_voices world_events_off player_items; do
  python3 -c 'import json,sys; print(json.dumps({sys.argv[1]: ["v" * 1000] * 240}))' "$key" >"$work/list"
  status=$(curl -sS --noproxy '*' -o "$work/settings" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary @"$work/list" "$base/api/settings")
  [ "$status" = 200 ] || break
done
check "settings that would make config.json pass 1 MB answer 413" test "$status" = 413
check "saying so" grep -q "more than the 1024 KB it may take; nothing was changed" "$work/settings"
check "config.json stays under 1 MB" test "$(stat -c %s "$work/prog/config.json")" -le 1048576

echo "curl check: $failures failed"
[ "$failures" = 0 ]
