#!/usr/bin/env bash
# The real program with the plug-in stand-in streaming snapshots and the model test server answering:
# curl on the phone's twelve routes of the mod API over a save with two contacts, a person without the
# player's number, one who died, and a group chat.
#   phone_routes_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../support/program_check.sh"
prog="$work/prog"
saves="$prog/saves/default"
mkdir -p "$saves"
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Game Master", "reply": "Here: {\"contact\": \"cv-0002\", \"message\": \"Rent went up again, ugh\", \"reason\": \"money\"} ok"},
  {"api": "chat", "match": "texting Jason on your phone", "reply": "Sure, sounds good"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
cat >"$saves/npcs.json" <<'JSON'
{"cv:dee": {"key": "cv:dee", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d11", "name": "Dee", "persistent": true, "cv_id": "cv-0001", "age": 30},
 "cv:rico": {"key": "cv:rico", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d12", "name": "Rico", "persistent": true, "cv_id": "cv-0002", "age": 41},
 "cv:sam": {"key": "cv:sam", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d13", "name": "Sam", "persistent": true, "cv_id": "cv-0003", "age": 25},
 "cv:lou": {"key": "cv:lou", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d14", "name": "Lou", "persistent": true, "cv_id": "cv-0004", "age": 60, "deceased": true}}
JSON
cat >"$saves/relationships.json" <<'JSON'
{"cv:dee|player": {"a": "cv:dee", "b": "player", "familiarity": 20, "affinity": 20, "contact": true},
 "cv:rico|player": {"a": "cv:rico", "b": "player", "familiarity": 20, "affinity": 20, "contact": true},
 "cv:lou|player": {"a": "cv:lou", "b": "player", "familiarity": 20, "affinity": 20, "contact": true}}
JSON
cat >"$saves/phone.json" <<'JSON'
{"threads": {"group:7": [{"from": "event", "text": "Jason made the group \"crew\" with Dee, Rico", "time": "2026-01-01T10:00:00Z", "read": true}],
             "group:8": []},
 "next_id": 9,
 "groups": {"7": {"id": "7", "name": "crew", "members": ["cv:dee", "cv:rico"], "created": "2026-01-01T10:00:00Z"},
            "8": {"id": "8", "name": "night", "members": ["cv:rico", "cv:dee"], "created": "2026-01-02T10:00:00Z"}}}
JSON
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"
printf 'connect 60\nhello pid=0\nsnapshots 400 every 250 peds=2\n' >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
waitFor 200 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"

api="$base/api/v1/phone"
# call <method> <path> [<body>] [<header>]: the body and then the status on a line of its own
call() {
  local args=(-sS --noproxy '*' -X "$1" -w '\n%{http_code}' "$api$2")
  [ -n "${3:-}" ] && args+=(-H 'Content-Type: application/json' -d "$3")
  [ -n "${4:-}" ] && args+=(-H "$4")
  curl "${args[@]}"
}
expect() {  # expect <description> <expected status> <python test on the body b (parsed) and t (text)> <call args...>
  local what=$1 status=$2 test=$3
  shift 3
  local out
  out=$(call "$@")
  local code=${out##*$'\n'} body=${out%$'\n'*}
  check "$what" python3 -c '
import json, sys
code, want, test, text = sys.argv[1:5]
try:
    b = json.loads(text)
except ValueError:
    b = None
t = text
ok = code == want and eval(test)
if not ok:
    print("  status", code, "body", text, file=sys.stderr)
sys.exit(0 if ok else 1)
' "$code" "$status" "$test" "$body"
}

expect "GET contacts lists the two living contacts" 200 '[c["cv_id"] for c in b] == ["cv-0001", "cv-0002"]' GET /contacts
expect "GET archived lists the one who died" 200 '[c["cv_id"] for c in b] == ["cv-0004"]' GET /archived
expect "GET groups lists both, newest first, with names" 200 'b == [{"id": "8", "name": "night", "members": ["Rico", "Dee"], "messages": 0}, {"id": "7", "name": "crew", "members": ["Dee", "Rico"], "messages": 1}]' GET /groups
expect "GET a thread of someone without the number" 404 'b == {"error": "Sam hasn'"'"'t given Jason their number"}' GET /threads/sam
expect "GET a thread of nobody known" 404 'b == {"error": "no contact zed"}' GET /threads/zed
expect "POST npc-text reads Text in any case" 200 'b == {"ok": True}' POST /npc-text '{"contact": "Dee", "Text": "hey you"}'
expect "POST npc-text reads TEXT and the body's mod" 200 'b == {"ok": True}' POST /npc-text '{"CONTACT": "cv-0001", "TEXT": "second one", "mod": "Radio"}'
expect "POST npc-text without contact" 400 'b == {"error": "contact and text are needed"}' POST /npc-text '{"text": "x"}'
expect "POST npc-text with a body that is no JSON" 400 'b == {"error": "contact and text are needed"}' POST /npc-text 'nope'
expect "GET the thread: the sources name the mod or api" 200 '[(m["text"], m["source"]) for m in b["messages"]] == [("hey you", "mod:api"), ("second one", "mod:Radio")] and b["contact"] == "cv-0001" and b["name"] == "Dee" and all(m["stamp"] for m in b["messages"])' GET /threads/dee

expect "POST read marks the thread read" 200 'b == {"ok": True}' POST /read/dee
before=$(sha1sum "$saves/phone.json" | cut -d' ' -f1)
stamp=$(stat -c %Y.%N "$saves/phone.json")
expect "POST read of a read thread" 200 'b == {"ok": True}' POST /read/cv-0001
check "reading a read thread leaves phone.json untouched" test "$before|$stamp" = "$(sha1sum "$saves/phone.json" | cut -d' ' -f1)|$(stat -c %Y.%N "$saves/phone.json")"

expect "POST player-text with no_reply" 200 'b == {"ok": True}' POST /player-text '{"contact": "Rico", "text": "later maybe", "no_reply": true}'
expect "POST player-text that is empty" 400 'b == {"error": "empty message"}' POST /player-text '{"contact": "Rico", "text": "  "}'
expect "POST player-text with a body that is no JSON" 400 'b == {"error": "bad request"}' POST /player-text '{'
expect "POST player-text to someone without the number" 400 'b == {"error": "Sam hasn'"'"'t given Jason their number"}' POST /player-text '{"contact": "Sam", "text": "yo"}'
expect "POST player-text that wants an answer" 200 'b == {"ok": True}' POST /player-text '{"contact": "Dee", "text": "pier tonight?"}'
dee_answered() { call GET /threads/dee | grep -q 'Sure, sounds good'; }
check "Dee answers the text that wanted an answer" waitFor 300 dee_answered
asked=$(curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
print(sum(1 for r in json.load(sys.stdin) if r.get("api") == "chat" and "texting Jason on your phone" in r["body"]))')
check "no_reply started no answer (one text was answered)" test "$asked" = 1

expect "POST gamemaster texts from the prose-wrapped answer" 200 'b == {"contact": "cv-0002"}' POST /gamemaster
expect "the Game Master's text is in Rico's thread" 200 '[(m["text"], m["source"]) for m in b["messages"]][-1] == ("Rent went up again, ugh", "gamemaster")' GET /threads/rico

# A text of a megabyte keeps its start with a note of its length: phone.json and the answer's prompt stay
# the size of a few texts.
python3 -c 'import json; print(json.dumps({"contact": "Rico", "text": "word " * 200000}))' >"$work/long"
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' --data-binary @"$work/long" \
  "$api/player-text")
check "a text of a megabyte is taken" test "$status" = 200
rico_answered() { call GET /threads/rico | grep -q 'Sure, sounds good'; }
check "Rico answers it" waitFor 300 rico_answered
check "the thread keeps its start and says how long it was" python3 -c '
import json, sys, urllib.request
thread = json.load(urllib.request.urlopen(sys.argv[1] + "/threads/rico"))
long = [m["text"] for m in thread["messages"] if m["text"].startswith("word word")]
assert len(long) == 1 and len(long[0]) <= 2000 and long[0].endswith(" (cut: the text was 999999 characters long)"), long
' "$api"
check "phone.json stays small" test "$(stat -c %s "$saves/phone.json")" -lt 65536
largest=$(curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
print(max(len(r["body"]) for r in json.load(sys.stdin) if r.get("api") == "chat" and "texting Jason on your phone" in r["body"]))')
check "the answer's prompt stays small ($largest bytes)" test "$largest" -lt 65536
check "the log says the text was cut" grep -q 'phone: a text of 999999 characters in the thread .*cv:rico.* is cut to its first' \
  "$prog/logs/Corvane.log"

expect "POST meetings with a body that is no JSON" 400 'b == {"error": "bad request"}' POST /meetings 'x'
expect "POST meetings for nobody known" 404 'b == {"error": "no contact zed"}' POST /meetings '{"contact": "zed", "place": "here"}'
expect "POST meetings arranges one here" 200 'b["cv_id"] == "cv-0001" and b["key"] == "cv:dee"' POST /meetings '{"Contact": "Dee", "Place": "here"}'
expect "GET meetings lists it" 200 'len(b) == 1 and b[0]["key"] == "cv:dee"' GET /meetings

expect "DELETE a group by its bare id" 200 'b == {"ok": True}' DELETE /groups/7
expect "DELETE a group by its thread key" 200 'b == {"ok": True}' DELETE /groups/group:8
expect "DELETE a group that is gone" 404 'b == {"error": "no such group"}' DELETE /groups/7
expect "GET groups: none left" 200 't == "[]\n"' GET /groups
expect "DELETE a contact" 200 'b == {"ok": True}' DELETE /contacts/rico
expect "DELETE a contact that is gone" 404 'b == {"error": "Rico hasn'"'"'t given Jason their number"}' DELETE /contacts/rico
expect "GET contacts after the removal" 200 '[c["cv_id"] for c in b] == ["cv-0001"]' GET /contacts
expect "another method on a phone path is not allowed" 405 't == "405 method not allowed\n"' PUT /contacts
allowOf() {  # allowOf <method> <path>: the Allow field of the answer
  curl -sS --noproxy '*' -X "$1" -o /dev/null -D - "$api$2" | tr -d '\r' | sed -n 's/^[Aa]llow: //p'
}
check "405 names the path's methods" test "$(allowOf DELETE /meetings)" = "GET, HEAD, POST"
check "405 names the one method of a path with a part" test "$(allowOf GET /read/dee)" = "POST"
expect "a path no phone route has is not found" 404 't == "404 page not found\n"' GET /nothing-here
expect "another method elsewhere in the mod API is not found, as before" 404 't == "404 page not found\n"' PUT /../mods

# The mod header marks a registered mod as seen.
curl -sS --noproxy '*' -H 'Content-Type: application/json' -d '{"name": "Pager"}' "$base/api/v1/mods/register" >/dev/null
seen() { curl -sS --noproxy '*' "$base/api/v1/mods" | python3 -c 'import json,sys; print([m["last_seen"] for m in json.load(sys.stdin) if m["name"] == "Pager"][0])'; }
first=$(seen)
sleep 1.1
call GET /contacts "" "X-Corvane-Mod: pager" >/dev/null
check "X-Corvane-Mod marks the mod seen" test "$(seen)" != "$first"

[ "$failures" = 0 ] || fail "$failures checks failed"
echo "ok - the phone's routes of the mod API on the real program"
