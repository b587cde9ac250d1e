#!/usr/bin/env bash
# A person's lasting voice on Inworld, the way a player meets it: the simulated game with the real
# plug-in starts the real program, whose speech engine is Inworld at the model test server. The first
# reply of a new person designs a voice (design, then publish); designed.json keeps it for the person,
# a preview recording lands in voices/library, and the person's speech names the new voice. Then the
# game closes and the program stops with its design task.
#   voices_e2e.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server> <scenario>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5 scenario=$6
source "$(dirname "$0")/../../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "Want to come along\\?", "reply": "Sure, let's go.\nTONE: happy"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "tts_engine": "inworld",
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true},
               {"id": "inworld", "name": "Inworld", "base_url": "http://127.0.0.1:$mport/inworld",
                "api_key": "aW53b3JsZC1rZXk=", "need_key": true, "tts": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON

startGame "$simhost" "$scenario"
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$1" "$base/api/v1/dialogue/player"; }
requests() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"; }
[ "$(post '{"text":"Want to come along?"}')" = '{"ok":true}' ] || fail "the line was not taken"
waitFor 400 grep -q "Sure, let's go." "$work/feed" || fail "no reply in the feed"
waitFor 400 grep -q '"kind":"voice"[^}]*Designed a new voice for' "$work/feed" || fail "no design was announced"

# The service was asked to design, then to publish, with the program's name for the voice.
requests
voice=$(python3 - "$work/requests" <<'PY') || fail "the design requests"
import json, sys
calls = [r for r in json.load(open(sys.argv[1])) if r["api"] in ("inworld_design", "inworld_publish")]
assert [c["api"] for c in calls[:2]] == ["inworld_design", "inworld_publish"], [c["api"] for c in calls]
design, publish = (json.loads(c["body"]) for c in calls[:2])
assert design["designPrompt"].startswith("Male, about ") and "Natural, unpolished street voice" in design["designPrompt"]
assert design["languageCode"] == "en-US" and design["voiceDesignConfig"] == {"numberOfSamples": 1}, design
assert publish["displayName"].startswith("Corvane_male_") and publish["displayName"].endswith("_en_us"), publish
assert publish["tags"] == ["corvane"], publish
print("corvane-test__" + publish["displayName"])
PY

# designed.json holds the person's voice with score 1, and its preview recording is a WAV sox reads.
store="$prog/voices/designed.json"
waitFor 400 grep -q '"preview"' "$store" || fail "designed.json has no preview: $(cat "$store" 2>/dev/null)"
VOICE="$voice" python3 - "$store" <<'PY' || fail "designed.json"
import json, os, sys
store = json.load(open(sys.argv[1]))
voice = os.environ["VOICE"]
# Others met later may be matched to it too, at a lower score.
mine = [a for a in store["assign"].values() if a["voice_id"] == voice and a["score"] == 1]
assert len(mine) == 1, store["assign"]
entry = [v for v in store["voices"] if v["voice_id"] == voice][0]
assert entry["provider"] == "inworld" and entry["male"] is True and "kind" not in entry, entry
assert os.path.isfile(entry["preview"]), entry["preview"]
PY
preview="$prog/voices/library/$voice.wav"
seconds=$(sox --i -D "$preview") || fail "sox cannot read the preview $preview"
python3 -c "import sys; sys.exit(0 if float('$seconds') > 1 else 1)" || fail "the preview lasts $seconds s"

# The person's speech names the new voice.
requests
VOICE="$voice" python3 - "$work/requests" <<'PY' || fail "the speech requests"
import json, os, sys
spoken = [json.loads(r["body"])["voiceId"] for r in json.load(open(sys.argv[1])) if r["api"] == "inworld_speech"]
assert os.environ["VOICE"] in spoken, spoken
PY

# The game closes: the program stops, its design task with it, and the library stays.
stopChild "$game"
wait "$game" || true
waitFor 300 grep -q "Corvane stops" "$prog/logs/Corvane.log" || fail "the program did not stop"
grep -q "$voice" "$store" || fail "designed.json lost the voice"
echo "ok - a new person's first reply on Inworld designs the voice they keep"
