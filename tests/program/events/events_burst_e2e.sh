#!/usr/bin/env bash
# A mod posts a burst of events with long texts beside a person the player has talked to: the simulated
# game with the real plug-in, the real program and the model test server. What each event leaves behind
# is bounded: the person's open memory segment closes at its size and keeps the texts' start only, the
# memories' prompts stay the size of a segment, and the feed and the session log show each text's start.
#   events_burst_e2e.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Write the memory you keep", "reply": "{\"content\": \"A lot happened around me.\", \"importance\": 0.4}"},
  {"api": "chat", "reply": "Sure, let's go.\nTONE: happy"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
startGame "$simhost" "$scenario"

post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base$2"; }
[ "$(post '{"text":"Want to come along?"}' /api/v1/dialogue/player)" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 300 sh -c "curl -sS --noproxy '*' '$base/api/dialogue' | grep -q \"Sure, let's go.\"" || fail "no reply"
session=$(find "$HOME/Documents" -name 'session-*.log' ! -name '*-dialogue.log' | head -n 1)
[ -n "$session" ] || fail "no session log"
before=$(stat -c %s "$session")

# 2,000 events of 3,000 characters each, on one connection, as fast as the program takes them; the
# largest open segment is read while they come.
python3 - "$base" "$work/largest" <<'PY' || fail "the burst"
import http.client, json, sys, threading, time, urllib.parse, urllib.request
base, out = sys.argv[1], sys.argv[2]
url = urllib.parse.urlparse(base)
largest = [0, 0]  # observations, characters of the newest
done = threading.Event()
def watch():
    while not done.is_set():
        status = json.load(urllib.request.urlopen(base + "/api/fw/memory"))["status"]
        for s in status["open_segments"]:
            largest[0] = max(largest[0], s["events"])
            largest[1] = max(largest[1], len(s["last"]))
        time.sleep(0.05)
watcher = threading.Thread(target=watch)
watcher.start()
c = http.client.HTTPConnection(url.hostname, url.port)
for i in range(2000):
    body = {"eventType": "burst", "description": f"{i} " + "x" * 3000, "importance": 2}
    c.request("POST", "/api/v1/events/short-lived", json.dumps(body), {"Content-Type": "application/json"})
    r = c.getresponse()
    r.read()
    assert r.status == 200, r.status
done.set()
watcher.join()
open(out, "w").write(f"{largest[0]} {largest[1]}\n")
PY
read -r most newest <"$work/largest"
check "no open segment grew past 40 observations ($most)" test "$most" -le 40
check "an observation keeps 500 characters of its text at most ($newest)" test "$newest" -le 500
check "the segments became memories" waitFor 300 asked "Write the memory you keep"
largest=$(curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
sizes = [len(r["body"]) for r in json.load(sys.stdin) if r.get("api") == "chat" and "Write the memory you keep" in r["body"]]
print(max(sizes) if sizes else 0)')
check "a memory's prompt stays the size of a segment ($largest bytes)" test "$largest" -gt 0 -a "$largest" -lt 65536
grown=$(( $(stat -c %s "$session") - before ))
check "the session log grew by at most 1 KB an event ($grown bytes for 2,000)" test "$grown" -lt 2048000
check "the feed shows an event's start only" python3 -c '
import json, sys, urllib.request
items = [i for i in json.load(urllib.request.urlopen(sys.argv[1] + "/api/feed")) if i.get("kind") == "event"]
assert items and max(len(i["text"]) for i in items) <= 300, [len(i["text"]) for i in items][:5]
' "$base"
echo "events burst check: $failures failed"
[ "$failures" = 0 ]
