#!/usr/bin/env bash
# The game's own interface, the whole scene: the simulated game runs tools/simhost/scenarios/ui.scenario
# with the real plug-in and its UI script on the game's script host; the plug-in starts the real program;
# the model test server answers from tools/model-server/scripts/ui.json. The TALK prompt stands on the
# man looked at and opens the text box for him; the player's line shows on the HUD after the player's
# name and his answer over his head under his name; the number he gives is a notice card of the game's
# UI bridge, and so is the card with his picture once he is made a character of the game for it; a
# meeting a mod plans once he has walked off is a card with his picture.
#   ui_scene.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <source root>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 root=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
mkdir -p "$work/game/scripts"
startScene "$simhost" "$modelserver" "$root" ui --watch --hud-log "$work/hud.log"

waitFor 1200 grep -q '^\[scenario\] the player said the line' "$work/game.out" ||
  fail "the scenario never sent the line: $(grep 'simhost: line' "$work/game.out")"
said=$(date +%s.%N)
waitFor 900 grep -q '^\[game\] person 1 starts talking' "$work/game.out" || fail "the man never answered aloud"
answered=$(date +%s.%N)
waitFor 600 grep -q "Call me before Friday" "$work/feed" || fail "no answer in the feed"
waitFor 300 grep -q '^\[game ui\].*gave you their number' "$work/game.out" || fail "no notice of the number in the game's UI"
waitFor 300 grep -q "^A	.*Call me before" "$work/hud.log" || fail "his answer never stood over his head"
check "the scenario's steps held (the TALK prompt stood on him and opened the text box)" \
  bash -c '! grep -q "simhost: line" "$0"' "$work/game.out"

name=$(curl -sS --noproxy '*' "$base/api/dialogue" | python3 -c '
import json, sys
print(next((d["speaker"] for d in json.load(sys.stdin) if d["text"].startswith("Sure, here.")), ""))')
[ -n "$name" ] || fail "the dialogue log names no speaker for the answer"
# The HUD as the plug-in held it, list by list (its lines over people's heads by the number of the person
# they stand over): the text box with the typed line, the player's line at the bottom after the player's
# name, his answer over his head under his name.
check "the text box was open for him with the typed line" python3 - "$work/hud.log" "$name" <<'PY'
import sys
lists = open(sys.argv[1], encoding="utf-8").read().split("== HUD ")
# The typed row comes with the draw list's mark of a text being edited (\x02) in front.
box = [l for l in lists if "\tSay: \n" in l and "\t\x02Can I get your number" in l]
assert box, "no text box with the typed line"
assert any(f"\tTo: {sys.argv[2]}  -  " in l for l in box), "the text box is not for him"
PY
check "the player's line showed as a subtitle after the player's name" python3 - "$work/hud.log" <<'PY'
import sys
for l in open(sys.argv[1], encoding="utf-8").read().split("== HUD "):
    texts = [row.split("\t")[-1] for row in l.splitlines() if row.startswith("T\t")]
    if "Jason:" in texts and "Can I get your number" in texts:
        break
else:
    raise SystemExit("no list holds the player's name and line")
PY
check "his answer stood over his head with his name above it" python3 - "$work/hud.log" "$name" <<'PY'
import sys
path, name = sys.argv[1:3]
for l in open(path, encoding="utf-8").read().split("== HUD "):
    over = [row.split("\t")[-1] for row in l.splitlines() if row.startswith("A\t")]
    if name in over and "Sure, here. Call me before Friday," in over and "okay? *writes it on a napkin*" in over:
        break
else:
    raise SystemExit("no list holds his name over his words")
PY
check "the game's UI showed the number as a notice card with the texting icon" \
  grep -q "^\[game ui\] notice [0-9]*|card|Corvane|$name gave you their number: ([0-9]\{3\}) [0-9-]* (saved to your phone)|picture:corvane_pics/icon_sms.png|" "$work/game.out"
check "his answer played through the game's audio where he stands" \
  grep -q '^\[game ui\] play [0-9]*|corvane_voice/.*\.wav|98,200,' "$work/game.out"
# A mod plans a meeting with him once he has walked off: his card, with his picture, through the bridge.
waitFor 600 grep -q '^\[scenario\] he walked off down the street' "$work/game.out" || fail "he never walked off"
key=$(curl -sS --noproxy '*' "$base/api/dialogue" | python3 -c '
import json, sys
print(next((d["speaker_id"] for d in json.load(sys.stdin) if d["text"].startswith("Sure, here.")), ""))')
# The meeting is planned from the world the program has seen: once its snapshot has him 30 m off or more.
awayFromPlayer() {
  curl -sS --noproxy '*' "$base/api/v1/persistent" | python3 -c '
import json, sys
row = next((r for r in json.load(sys.stdin) if sys.argv[1] in (r.get("key"), r.get("id"), r.get("entity"))), None)
sys.exit(0 if row and row.get("distance", 0) >= 30 else 1)' "$key"
}
waitFor 300 awayFromPlayer || echo "FAIL - the program never saw him walk off: $(curl -sS --noproxy '*' "$base/api/v1/persistent")"
curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "{\"contact\":\"$key\",\"place\":\"here\"}" \
  "$base/api/v1/phone/meetings" >"$work/meeting"
check "the meeting was planned here" grep -q '"state":"pending"' "$work/meeting"
full=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("name", ""))' "$work/meeting")
check "the meeting names him" test "${full%% *}" = "$name"
check "made a character of the game, he was a card with his picture that he shared his number" \
  grep -q "^\[game ui\] notice [0-9]*|card|$full|Shared their number. Text them from Corvane Messages (F2).|picture:corvane_pics/avatar_" "$work/game.out"
waitFor 300 grep -q "^\[game ui\] notice [0-9]*|card|$full|On the way to meet you here.|" "$work/game.out" ||
  echo "FAIL - no card of his in the game's UI: $(cat "$work/meeting")"
check "the game's UI showed his card with his picture" \
  grep -q "^\[game ui\] notice [0-9]*|card|$full|On the way to meet you here.|picture:corvane_pics/avatar_" "$work/game.out"
check "the UI bridge said it can draw notices" grep -q 'game UI bridge: notices true' "$prog/logs/Corvane.log"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
python3 -c "print(f'ok - the TALK prompt, the text box, the subtitles and the notice; {float(\"$answered\") - float(\"$said\"):.1f} s from sending the line to the first sound')"
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1 || true)
stopChild "$game"
wait "$game" || true
[ -z "$corvane" ] || waitFor 400 ended "$corvane" || fail "the program did not end after the game closed"
