#!/usr/bin/env bash
# Talk by voice, the whole scene: the simulated game runs tools/simhost/scenarios/voice.scenario with the
# real plug-in, which starts the real program; the model test server answers from
# tools/model-server/scripts/voice.json. The player holds the push-to-talk key on the simulated desktop
# and asks the way; the microphone hears espeak-ng's voice of the line, pocketsphinx behind the model
# test server writes it down, the man looked at answers and the system voice speaks the answer.
#   voice_scene.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <source root>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 root=$6
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"
startScene "$simhost" "$modelserver" "$root" voice --watch --hud-log "$work/hud.log"

waitFor 1200 grep -q '^\[scenario\] the player let go of push-to-talk' "$work/game.out" ||
  fail "the scenario never let go of the key: $(grep 'simhost: line' "$work/game.out")"
released=$(date +%s.%N)
# The answer is voiced: the man talks in the game while his line plays.
waitFor 900 grep -q '^\[game\] person 1 starts talking' "$work/game.out" || fail "the man never answered aloud"
answered=$(date +%s.%N)
waitFor 600 grep -q "Two blocks down, past the diner" "$work/feed" || fail "no answer in the feed"
check "nobody else answered" bash -c '! grep -q "person 2 starts talking" "$0"' "$work/game.out"

# The game's HUD said it listened while the key was held, then that it wrote the words down.
check "the game's HUD showed the listening status" grep -q '^\[game\] help text .*: Listening… (release to send)' "$work/game.out"
check "the game's HUD showed the transcribing status" grep -q '^\[game\] help text .*: Transcribing…' "$work/game.out"
# The recording went to the transcription endpoint as the program sends it, and what the recogniser
# heard became the player's line to the man.
curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"
check "one recording was transcribed, a mono WAV of more than 2 s" python3 - "$work/requests" <<'PY'
import json, sys
heard = [r for r in json.load(open(sys.argv[1])) if r.get("api") == "transcription"]
assert len(heard) == 1, len(heard)
head = {k.lower(): v for k, v in heard[0]["headers"]}
assert head["authorization"] == "Bearer sk-e2e-0123456789", head
body = heard[0]["body"]
assert 'name="model"\r\n\r\nscene-stt' in body and 'name="language"\r\n\r\nen' in body, body[:400]
# The bytes that are not UTF-8 come back as U+FFFD, one for each: the length still counts them.
wav = body[body.index("RIFF"):]
assert wav[8:16] == "WAVEfmt " and wav[22:24] == "\x01\x00", "not a mono WAV"
assert len(wav) > 44 + 2 * 16000 * 2, len(wav)
PY
check "the heard words reached the man's prompt as the player's line" python3 - "$work/requests" <<'PY'
import json, sys
chats = [json.loads(r["body"]) for r in json.load(open(sys.argv[1])) if r.get("api") == "chat"]
said = [b for b in chats if any("where is the bus station" in m["content"].lower() and "Your turn" in m["content"]
                                for m in b["messages"])]
assert len(said) == 1, len(said)
PY
curl -sS --noproxy '*' "$base/api/dialogue" >"$work/dialogue"
check "the dialogue log holds the spoken line and the answer" python3 - "$work/dialogue" <<'PY'
import json, sys
lines = [(d["speaker"].split()[0], d["text"]) for d in reversed(json.load(open(sys.argv[1])))]
assert len(lines) == 2 and lines[0][0] == "Jason" and lines[0][1].lower().strip(" .?") == "where is the bus station", lines
assert lines[1][1].startswith("The bus station? Two blocks down"), lines
PY
# The system voice made the clip of the answer.
wav=$(ls "$CORVANE_RUNTIME_DIR"/corvane_tts_*.wav 2>/dev/null | head -n 1)
check "the system voice left a clip of the answer" test -n "$wav"
[ -n "$wav" ] && check "the clip lasts more than a second" python3 -c "import sys; sys.exit(0 if float('$(sox --i -D "$wav")') > 1 else 1)"
check "the scenario's steps held" bash -c '! grep -q "simhost: line" "$0"' "$work/game.out"
[ "$failures" -eq 0 ] || fail "$failures checks failed"
python3 -c "print(f'ok - spoken, heard and answered aloud; {float(\"$answered\") - float(\"$released\"):.1f} s from letting go of the key to the first sound')"
corvane=$(pgrep -f "^$prog/Corvane --pid" | head -n 1 || true)
stopChild "$game"
wait "$game" || true
[ -z "$corvane" ] || waitFor 400 ended "$corvane" || fail "the program did not end after the game closed"
