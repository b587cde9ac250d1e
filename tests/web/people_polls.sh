#!/usr/bin/env bash
# The people view left open on a program that knows 5,000 people, in Debian's headless chromium: its polls
# get 304 and no body while nobody changes, and after a change made through the program's routes the next
# poll brings that person alone and the view shows the change (people_polls.js).
#   people_polls.sh <Corvane>
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_check.sh"
source "$here/browser.sh"
needBrowser

prog=$work/prog
mkdir -p "$prog/saves/default"
cat >"$prog/config.json" <<JSON
{"ai_on": false, "player_name": "Jason", "setup_done": true, "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000))}
JSON
# 5,000 persistent people known from earlier games, each with a biography and a few memories.
python3 - "$prog/saves/default/npcs.json" <<'PY'
import json, sys
people = {}
for i in range(5000):
    cv = "cv-%04d" % (i + 1)
    people["cv:" + cv] = {"key": "cv:" + cv, "cv_id": cv, "name": "Person %d" % i, "male": i % 2 == 0, "persistent": True,
                         "occupation": "dock worker", "last_seen": "2026-06-01T%02d:%02d:%02dZ" % (10 + i // 3600, i // 60 % 60, i % 60),
                         "memories": ["met the player at the docks", "owes Vic fifty dollars"],
                         "bio": {"summary": "A dock worker who knows everybody on the waterfront."}}
json.dump(people, open(sys.argv[1], "w"))
PY
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" 600 || fail "the program names no dashboard port"
check "the program knows the 5,000 people" waitFor 600 sh -c \
  "curl -sS --noproxy '*' $base/api/fw/npclist | python3 -c 'import json,sys; sys.exit(len(json.load(sys.stdin)) != 5000)'"
CHROMIUM=$chromium BASE=$base node "$here/people_polls.js" || fail "the people view's polls"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
echo "ok - the people view polls 5,000 people for what changed only"
