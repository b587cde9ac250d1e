#!/usr/bin/env bash
# The world talks by itself, the whole scene: the simulated game runs tools/simhost/scenarios/world.scenario
# with the real plug-in, which starts the real program; the model test server answers from
# tools/model-server/scripts/world.json. The player fires a gun by two people and, half a minute later,
# wrecks the car: each becomes a world event, is narrated aloud, and a witness reacts aloud; a witness
# writes about the shot in a diary.
#   world_scene.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <source root>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 root=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
startScene "$simhost" "$modelserver" "$root" world --watch

waitFor 900 grep -q '^\[scenario\] the player fires a gun' "$work/game.out" ||
  fail "the scenario never fired: $(grep 'simhost: line' "$work/game.out")"
fired=$(date +%s.%N)
clips() { ls "$CORVANE_RUNTIME_DIR"/corvane_tts_*.wav 2>/dev/null | wc -l; }
spoken() { test "$(clips)" -ge "$1"; }  # for waitFor, which runs it anew each try
waitFor 600 spoken 1 || fail "nothing was said after the shot"
sounded=$(date +%s.%N)
waitFor 600 grep -q '"kind":"event","text":"Gunshots: the player fired a gun"' "$work/feed" || fail "the shot was no world event"
waitFor 600 grep -q 'whole street forgets how to breathe' "$work/feed" || fail "the shot was not narrated"
waitFor 600 grep -q 'Was that a gun? Everybody get down!' "$work/feed" || fail "no witness reacted to the shot"
waitFor 600 grep -q '^\[scenario\] a witness reacted to the shot' "$work/game.out" || fail "the witness's reaction was not heard in the game"
reacted=$(date +%s.%N)
waitFor 900 grep -q '^\[scenario\] the player crashed the car' "$work/game.out" || fail "the scenario never crashed"
waitFor 600 grep -q '"kind":"event","text":"Jason smashed their vehicle' "$work/feed" || fail "the crash was no world event"
waitFor 600 grep -q 'insurance agent feels a sudden chill' "$work/feed" || fail "the crash was not narrated"
waitFor 600 grep -q 'He just wrapped that car around nothing!' "$work/feed" || fail "no witness reacted to the crash"

curl -sS --noproxy '*' "$base/api/dialogue" >"$work/dialogue"
check "both reactions came from the witness nearest to the player" python3 - "$work/dialogue" <<'PY'
import json, sys
said = {d["text"]: d for d in json.load(open(sys.argv[1]))}
shot = said["Jesus! Was that a gun? Everybody get down!"]
crash = said["Whoa! He just wrapped that car around nothing!"]
nearest = "00000002000000010000000000001001"  # the first person of the scenario, 2.2 m from the player
assert shot["speaker_id"] == nearest and crash["speaker_id"] == nearest, (shot, crash)
PY
# The narrator's lines were spoken: each went to the speech queue and the system voice made its clip.
check "the narration lines reached the feed as narration" bash -c \
  'grep -q "\"kind\":\"narration\",\"text\":\"A single shot cracks" "$0" && grep -q "\"kind\":\"narration\",\"text\":\"Metal folds" "$0"' "$work/feed"
check "the system voice spoke at least four lines (two narrations, two reactions)" \
  spoken 4
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
check "the reactions' prompts were asked of the witnesses with the events' texts" python3 - "$work/requests" <<'PY'
import json, sys
chats = ["\n".join(m["content"] for m in json.loads(r["body"])["messages"])
         for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
assert sum("right near you:\nGunshots: the player fired a gun" in c for c in chats) == 1
# A witness who does not know the player tells of "the stranger".
assert sum("right near you:\nthe stranger smashed their vehicle at " in c for c in chats) == 1
assert sum("writes a short private diary entry" in c and "Shots were fired right next to you" in c for c in chats) >= 1
PY
check "the scenario's steps held" bash -c '! grep -q "simhost: line" "$0"' "$work/game.out"

# The game closes; the witness's diary entry and what the witnesses saw are saved.
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1 || true)
stopChild "$game"
wait "$game" || true
[ -z "$corvane" ] || waitFor 400 ended "$corvane" || fail "the program did not end after the game closed"
check "a witness's diary holds the entry about the shot, and both witnesses remember the crash" python3 - "$prog/saves/default/npcs.json" <<'PY'
import json, sys
people = json.load(open(sys.argv[1]))
people = people.values() if isinstance(people, dict) else people
entries = [e for p in people for e in (p.get("diary") or []) if "fired a gun on the street" in e["text"]]
assert len(entries) >= 1, "no diary entry about the shot"
seen = [p for p in people if any("witnessed: Jason smashed their vehicle" in m for m in (p.get("memories") or []))]
assert len(seen) == 2, len(seen)
PY
[ "$failures" -eq 0 ] || fail "$failures checks failed"
python3 -c "print(f'ok - a shot and a crash narrated and reacted to, diary entries written; {float(\"$sounded\") - float(\"$fired\"):.1f} s from the shot to the first sound (the narrator), {float(\"$reacted\") - float(\"$fired\"):.1f} s to the witness')"
