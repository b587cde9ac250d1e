#!/usr/bin/env bash
# The mod API through the real program: the plug-in stand-in plays the game (the two supported mods on
# the bus, one bus event, snapshots, late WAYPOINT answers), the model test server answers prompts, and a
# standard-library Python client drives the API with a callback listener of its own (http.server) that
# records what the program posts and can answer late; curl -N follows the event stream.
#   modapi_e2e.sh <Corvane> <model-server> <plugin-standin>
set -euo pipefail
program=$1 modelserver=$2 standin=$3
source "$(dirname "$0")/../../../support/program_check.sh"
prog="$work/prog"
mkdir -p "$prog" "$work/game/bin" "$work/game/mods/viper-crime-syndicate"
echo "soldiers=0" >"$work/game/mods/viper-crime-syndicate/store.txt"
cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "match": "Say the word", "reply": "The word is corvid."}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || fail "the log names no dashboard port"

# The game: both mods on the bus with a moving heartbeat, people around, and WAYPOINT answered only
# after the first 20 s (the client's first clear request goes unanswered).
mods() { echo "send {\"t\":\"vmods\",\"bus\":true,\"mods\":[{\"n\":\"viper-kidnap-ransom\",\"v\":\"1.4\",\"hb\":$1},{\"n\":\"viper-crime-syndicate\",\"v\":\"2.0\",\"hb\":$1}]}"; }
{
  echo "connect 60"
  echo "hello pid=0 exe=$work/game/bin/game.exe"
  echo 'answer PAIR paired "ok":true,"why":""'
  mods 1
  echo 'send {"t":"vev","from":"viper-kidnap-ransom","name":"ransom_paid","args":[5000,"docks"]}'
  for i in $(seq 2 20); do mods "$i"; echo "snapshots 4 every 250 peds=3"; done
  echo 'answer WAYPOINT waypoint "ok":true'
  for i in $(seq 21 150); do mods "$i"; echo "snapshots 4 every 250 peds=3"; done
} >"$work/script"
"$standin" "$work/script" >"$work/standin.out" 2>&1 &
pids+=($!)
waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
curl -sN --noproxy '*' --max-time 60 "$base/api/v1/events/stream?types=dialogue,%20death" >"$work/stream" 2>/dev/null &
pids+=($!)

python3 - "$base" "$work" <<'PY'
import http.server, json, os, sys, threading, time, urllib.error, urllib.request

base, work = sys.argv[1], sys.argv[2]
failures = 0
def check(what, ok):
    global failures
    print(("ok - " if ok else "FAIL - ") + what, flush=True)
    failures += 0 if ok else 1

def call(method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method, headers={"Content-Type": "application/json", "X-Corvane-Mod": "e2e"})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, json.loads(r.read() or b"null"), dict(r.headers)
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null"), dict(e.headers)

def waitFor(condition, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False

posts = []
class Listener(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])) or b"null")
        posts.append((self.path, body))
        if self.path == "/late":
            time.sleep(1.0)  # the program has given up by now: the answer may find the connection closed
        answer = json.dumps({"value": "calm"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        try:
            self.wfile.write(answer)
        except BrokenPipeError:
            pass
    def log_message(self, *args):
        pass
listener = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Listener)
threading.Thread(target=listener.serve_forever, daemon=True).start()
hook = "http://127.0.0.1:%d" % listener.server_port
def postsTo(path):
    return [b for p, b in posts if p == path]

# The bus view and the supported mods' wiring.
def viper():
    return call("GET", "/api/state")[1].get("viper") or {}
check("the dashboard state shows both mods running", waitFor(lambda: [m["running"] for m in (viper().get("mods") or [])] == [True, True]))
check("and the game's executable", viper().get("game_exe", "").endswith("/game/bin/game.exe"))
trace = lambda: open(work + "/standin.out").read()
check("the kidnap keys are watched: KEYS sent again with 53 and 54",
      waitFor(lambda: any(l.startswith("< KEYS\t") and l.endswith(",53,54") for l in trace().splitlines())))
check("the kidnap mod's bus event becomes a kidnap event with its name and arguments",
      waitFor(lambda: any(e.get("type") == "kidnap" and e.get("text") == "Kidnap & Ransom: ransom_paid [5000 docks]"
                          for e in call("GET", "/api/events")[1] or [])))
plugins = call("GET", "/api/fw/plugins")[1]
syndicate = [p for p in plugins if p["id"] == "syndicate"][0]
check("the syndicate finds its store under the game folder's parent",
      waitFor(lambda: (lambda s: s["status"].get("store", "").endswith("/game/mods/viper-crime-syndicate/store.txt"))(
          [p for p in call("GET", "/api/fw/plugins")[1] if p["id"] == "syndicate"][0])))

# Actions: only a name and a callback; check, execute (the listener gets the body), eligible actions.
status, _, _ = call("POST", "/api/v1/actions", {"name": "ModPing", "callbackUrl": hook + "/act"})
check("an action of a name and a callback registers", status == 200)
check("it is registered", call("GET", "/api/v1/actions/ModPing")[1] == {"registered": True, "enabled": True})
actors = []
waitFor(lambda: actors.extend(call("GET", "/api/v1/actors")[1]) or actors)
check("the actor list holds the stand-in's people, nearest first", len(actors) == 3 and
      [a["distance"] for a in actors] == sorted(a["distance"] for a in actors))
someone = actors[0]["UUID"]
status, body, _ = call("POST", "/api/v1/actions/ModPing/check", {"actor": someone})
check("check answers the rules", status == 200 and body["rules_pass"] is True and body["conditions"] == [])
check("execute answers ok", call("POST", "/api/v1/actions/ModPing/execute", {"actor": someone, "params": {"x": "1"}})[0] == 200)
check("and the listener gets the body", waitFor(lambda: postsTo("/act")))
check("execute of an unknown action is 404", call("POST", "/api/v1/actions/Nope/execute", {"actor": someone})[0] == 404)
status, body, _ = call("GET", "/api/v1/actors/%s/eligible-actions" % someone)
check("eligible actions name the mod's action", status == 200 and "ModPing" in body)

# The syndicate's recruit action presses the mod's key twice in the game (the O key, 200 and 900 ms).
check("the syndicate's actions are registered once its mod is on the bus",
      waitFor(lambda: call("GET", "/api/v1/actions/JoinSyndicate")[1]["registered"]))
call("POST", "/api/v1/actions/JoinSyndicate/execute", {"actor": someone})
check("VKEY reaches the plug-in for both presses", waitFor(lambda: "< VKEY\t79\t0\t200\t160\n" in trace() and
      "< VKEY\t79\t0\t900\t160\n" in trace()))

# A paired animation with the mod's own dictionaries: played when the game takes it, refused when apart.
pair = {"anchor": "player", "mover": someone, "moverDict": "mod@dict", "moverClip": "hug_a", "anchorClip": "hug_b"}
check("a paired animation plays", call("POST", "/api/v1/animations/paired", pair)[:2] == (200, {"ok": True}))
status, body, _ = call("POST", "/api/v1/animations/paired", dict(pair, maxApart=0.01))
check("two people further apart than maxApart are refused: %s" % body, status == 409 and body["error"].startswith("they are "))
check("stop sends PAIR stop", call("POST", "/api/v1/animations/paired/stop")[0] == 200 and
      waitFor(lambda: "< PAIR\tstop\n" in trace()))

# Template functions in each mode: a url function cached for 1 s, a late answer an error.
call("POST", "/api/v1/decorators", {"name": "e2e_mood", "mode": "url", "url": hook + "/deco"})
first = call("POST", "/api/v1/decorators/e2e_mood/call", {"args": ["a"]})
second = call("POST", "/api/v1/decorators/e2e_mood/call", {"args": ["a"]})
check("a url function answers the listener's value", first[1] == {"value": "calm"} and second[1] == {"value": "calm"})
check("and the second call within 1 s comes from the cache", len(postsTo("/deco")) == 1)
call("POST", "/api/v1/decorators", {"name": "e2e_late", "mode": "url", "url": hook + "/late"})
check("a late answer is an error", call("POST", "/api/v1/decorators/e2e_late/call", {"args": []})[0] == 400)
call("POST", "/api/v1/decorators", {"name": "e2e_count", "mod": "e2e"})
call("POST", "/api/v1/decorators/e2e_count/value", {"value": 7})
call("POST", "/api/v1/decorators", {"name": "e2e_twice", "mode": "template", "template": "{{ args[0] }}{{ args[0] }}"})
check("value and template functions render", call("POST", "/api/v1/templates/render",
      {"template": "{{ e2e_count() }} {{ e2e_twice('x') }}"})[1] == {"text": "7 xx"})
check("parse finds an unclosed tag", call("POST", "/api/v1/templates/parse", {"template": "{% if a %}"})[1]["valid"] is False)

# Events: a typed event refused with "missing amount", short-lived and mod events, the stream.
call("POST", "/api/v1/schemas", {"type": "e2e_tip", "fields": [{"name": "amount", "type": "number", "required": True}]})
status, body, _ = call("POST", "/api/v1/events", {"eventType": "e2e_tip", "data": {}})
check('a typed event without its field is refused with "missing amount"', status == 400 and body["error"] == "missing amount")
check("short-lived and mod events are taken",
      call("POST", "/api/v1/events/short-lived", {"eventType": "death", "description": "someone fell", "importance": 0})[0] == 200 and
      call("POST", "/api/v1/events/mod", {"event_name": "robbed", "str_arg": "bank"})[0] == 200)
call("POST", "/api/v1/dialogue", {"speaker": someone, "text": "Nice day."})
stream = lambda: open(work + "/stream").read()
check("the stream greets with the version", waitFor(lambda: stream().startswith(": Corvane 2.1.26 event stream\n\n")))
check("and carries the death event", waitFor(lambda: "event: death\ndata: {" in stream()))
check("but no mod event", "event: mod_event" not in stream())

# Packages, memories, status tags.
call("POST", "/api/v1/packages", {"actor": someone, "packageName": "Brief", "removeAfterSeconds": 1})
call("POST", "/api/v1/packages", {"actor": someone, "packageName": "Long", "removeAfterSeconds": 30})
check("a package planned for 1 s goes", waitFor(lambda: not call("GET", "/api/v1/packages/has?actor=%s&name=brief" % someone)[1]["has"]))
# The person's own packages (a conversation's, say) may have planned removals too: all of them count.
planned = [p["name"] for p in call("GET", "/api/v1/packages?actor=" + someone)[1] if "remove_at" in p]
cancelled = call("POST", "/api/v1/packages/cancel-pending", {"actor": someone})[1]
check("cancel clears every planned removal: %s of %s" % (cancelled, planned),
      "Long" in planned and cancelled == {"cancelled": len(planned)})
check("and keeps it", call("GET", "/api/v1/packages/has?actor=%s&name=LONG" % someone)[1]["has"])
call("POST", "/api/v1/actors/%s/memories" % someone, {"content": "saw the heist", "importance": 7})
memories = call("GET", "/api/v1/actors/%s/memories" % someone)[1]
check("a memory of importance 7 is kept as 0.7", memories and abs(memories[0]["importance"] - 0.7) < 1e-9)
call("POST", "/api/v1/actors/%s/status" % someone, {"mod": "Heist", "text": "lookout", "ttlMs": 1500})
check("a status tag shows", call("GET", "/api/v1/actors/%s/status" % someone)[1]["text"] == "lookout")
check("and is gone after its time", waitFor(lambda: call("GET", "/api/v1/actors/%s/status" % someone)[1]["text"] == ""))

# Travel and game: the visit list (nobody on the way); the waypoint; NOTIFY reaches the plug-in as one line.
status, body, _ = call("GET", "/api/v1/visits")
check("the visit list is empty while nobody is on the way", status == 200 and body == [])
started = time.time()
status, body, _ = call("POST", "/api/v1/waypoint", {"off": True})
check("waypoint off unanswered is 504 after 3 s", status == 504 and time.time() - started >= 2.9)
check("waypoint set once the game answers", waitFor(lambda: call("POST", "/api/v1/waypoint", {"x": 100, "y": 200})[1] ==
      {"x": 100.0, "y": 200.0, "label": "100, 200"}, 60))
call("POST", "/api/v1/game/command", {"command": "NOTIFY", "args": ["hello from a mod"]})
check("NOTIFY reaches the plug-in as one line", waitFor(lambda: "< NOTIFY\thello from a mod\n" in trace()))

# Custom prompts: direct, by callback, and a callback elsewhere refused.
status, body, _ = call("POST", "/api/v1/llm/custom-prompt", {"template": "Say the word", "maxTokens": 20})
check("a custom prompt answers the model's text", status == 200 and body == {"response": "The word is corvid."})
status, body, _ = call("POST", "/api/v1/llm/custom-prompt", {"template": "Say the word", "callbackUrl": hook + "/answer"})
check("by callback it is queued", status == 200 and body == {"queued": True})
check("and the answer is posted to the listener", waitFor(lambda: postsTo("/answer") == [
      {"promptName": "", "response": "The word is corvid.", "success": True}]))
status, body, _ = call("POST", "/api/v1/llm/custom-prompt", {"template": "Say the word", "callbackUrl": "http://192.0.2.1/x"})
check('a callback elsewhere is refused: "callbackUrl must be on this PC"', status == 400 and body["error"] == "callbackUrl must be on this PC")
check("the stream pings after 15 s", waitFor(lambda: ": ping\n\n" in stream(), 25))
print("modapi check: %d failed" % failures)
sys.exit(1 if failures else 0)
PY
