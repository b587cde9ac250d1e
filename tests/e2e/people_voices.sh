#!/usr/bin/env bash
# The dashboard's people and voice routes over real HTTP: the simulated game with the real plug-in and
# two people near the player, the program it starts, the model test server, and curl on loopback. A
# person's record and its edits, a biography from the model, the clear modes, talk, the voice settings
# and their test, the recordings (WAVs from Python's wave and sox) with keys that try to leave their
# folder, the persistent people, relationships and street labels; then the recogniser stopped stays
# stopped over a restart of the program alone.
#   people_voices.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
source "$(dirname "$0")/../support/program_check.sh"
installInGame "$plugin" "$program" "$voice"

cat >"$work/rules.json" <<'JSON'
{"rules": [{"api": "chat", "match": "BIOFAIL", "status": 400, "reply": "the model refused"},
           {"api": "chat", "match": "BIOGEN", "reply": "{\"summary\": \"A nurse from Little Haiti.\", \"personality\": \"calm\", \"full_name\": \"Ana Maria Perez\", \"occupation\": \"nurse\", \"speech_style\": \"soft\"}"},
           {"api": "chat", "match": "TALKCHECK", "reply": "Sure thing.\nTONE: neutral"},
           {"api": "chat", "reply": "Hm.\nTONE: neutral"}]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
writeLocalConfig
python3 - "$prog/config.json" <<'PY'
import json, sys
c = json.load(open(sys.argv[1]))
c["roles"]["CharacterProfileGeneration"] = c["roles"]["default"]
json.dump(c, open(sys.argv[1], "w"))
PY
# Two people at 2.2 and 2.8 m from the player (at 100, 200, 30).
cat >"$work/street.scenario" <<'SCENARIO'
no-people
person 102 201 30
person 98 202 30
look 1
SCENARIO
startGame "$simhost" "$work/street.scenario" --watch

get() { curl -sS --noproxy '*' "$base$1"; }
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
status() { curl -sS --noproxy '*' -o "$work/reply" -w '%{http_code}' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
py() { python3 -c "$1" "${@:2}"; }
first=00000002000000010000000000001001
second=00000002000000020000000000001002
waitFor 200 sh -c "curl -sS --noproxy '*' $base/api/npcs | grep -q $second" || fail "nobody near the player"

# People and their records.
check "the people list holds the nearby rows and the known records" py '
import json, sys
d = json.loads(sys.argv[1])
near = json.dumps(d["nearby"])
assert sys.argv[2] in near and sys.argv[3] in near, d["nearby"]
assert {r["id"] for r in d["known"]} >= {sys.argv[2], sys.argv[3]}, [r["id"] for r in d["known"]]
' "$(get /api/npcs)" "$first" "$second"
check "an unknown person is someone under the key asked for" py '
import json, sys
d = json.loads(sys.argv[1]); assert d["name"] == "someone" and d["id"] == "nobody-here", d
' "$(get '/api/character?key=nobody-here')"

check "a first biography edit answers ok" test "$(post /api/character/bio "{\"key\":\"$first\",\"bio\":{\"summary\":\"old\",\"full_name\":\"Ana Perez\",\"date_of_birth\":\"1960-02-03\"}}")" = '{"ok":true}'
check "a second edit without the full name answers ok" test "$(post /api/character/bio "{\"key\":\"$first\",\"bio\":{\"summary\":\"new\"}}")" = '{"ok":true}'
check "the full name and the date of birth are kept, the summary is the new one, the source says edited" py '
import json, sys
d = json.loads(sys.argv[1])
b = d["bio"]
assert b["summary"] == "new" and b["full_name"] == "Ana Perez" and b["date_of_birth"] == "1960-02-03", b
assert b["source"] == "edited" and d["dob"] == "1960-02-03", (b["source"], d.get("dob"))
' "$(get "/api/character?key=$first")"
check "a biography edit for nobody answers 404" test "$(status /api/character/bio '{"key":"nobody-here","bio":{"summary":"x"}}')" = 404
check "a memories edit for nobody answers 404" test "$(status /api/character/memories '{"key":"nobody-here","memories":[]}')" = 404
check "nobody is made by the edits" py 'import json,sys; assert all(r["id"] != "nobody-here" for r in json.loads(sys.argv[1])["known"])' "$(get /api/npcs)"
check "memories and items are set" test "$(post /api/character/memories "{\"key\":\"$first\",\"memories\":[\"met the player\"],\"items\":[\"pager\"]}")" = '{"ok":true}'
post /api/character/memories "{\"key\":\"$first\",\"items\":[]}" >/dev/null
check "an edit without memories keeps them" py '
import json, sys
d = json.loads(sys.argv[1]); assert d["memories"] == ["met the player"] and not d.get("items"), (d["memories"], d.get("items"))
' "$(get "/api/character?key=$first")"

generated=$(post /api/character/generate "{\"key\":\"$second\",\"extra\":\"BIOGEN\"}")
check "a biography comes from the model" py '
import json, sys
d = json.loads(sys.argv[1]); assert d.get("full_name") == "Ana Maria Perez" and d.get("occupation") == "nurse", d
' "$generated"
check "a model error answers 502" test "$(status /api/character/generate "{\"key\":\"$second\",\"extra\":\"BIOFAIL\"}")" = 502
check "a schedule without a key answers 400" test "$(curl -sS --noproxy '*' -D "$work/head" -o "$work/reply" -w '%{http_code}' -H 'Content-Type: application/json' -d '{}' "$base/api/character/schedule")" = 400
check "with the plain text need key" grep -qx 'need key' "$work/reply"
check "as plain text" grep -qi '^content-type: text/plain' "$work/head"

# Talk reaches the model server; the Game Master wakes.
check "talk answers ok" test "$(post /api/talk "{\"id\":\"$first\",\"text\":\"TALKCHECK are you there\"}")" = '{"ok":true}'
check "the line reaches the model server" waitFor 300 sh -c "curl -sS --noproxy '*' http://127.0.0.1:$mport/_control/requests | grep -q TALKCHECK"
check "talk without text answers 400" test "$(status /api/talk "{\"id\":\"$first\",\"text\":\"\"}")" = 400
check "the Game Master now answers ok" test "$(post /api/gm/trigger '')" = '{"ok":true}'

# The clear modes.
check "an unknown clear mode answers 400" test "$(status /api/fw/npcs/clear '{"mode":"some"}')" = 400
check "with the modes" grep -q '"error":"mode: all, persistent, nonpersistent or keys"' "$work/reply"
check "no body answers the same" test "$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -X POST "$base/api/fw/npcs/clear")" = 400

# Voices.
check "voices save answers ok" test "$(post /api/voices '{"male":["  ","en-us+m3 "],"narrator":" en-gb ","overrides":{"0000ABCD":"en-us+f2"}}')" = '{"ok":true}'
post /api/voices '{"overrides":{"0000ABCD":""}}' >/dev/null
check "the pools are trimmed, an empty override removes it" py '
import json, sys
d = json.loads(sys.argv[1])
assert d["male"] == ["en-us+m3"] and d["narrator"] == "en-gb", d
c = json.load(open(sys.argv[2] + "/config.json"))
assert "0000ABCD" not in c.get("voice_overrides", {}), c.get("voice_overrides")
assert isinstance(d["installed"], list) and isinstance(d["table"], list) and "default_male" in d, d
' "$(get /api/voices)" "$prog"
check "a voice test answers its seconds" py 'import json,sys; assert json.loads(sys.argv[1])["seconds"] > 0.5, sys.argv[1]' "$(post /api/voices/test '{}')"
check "a voice test without a body answers 400" test "$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -X POST "$base/api/voices/test")" = 400
check "a preview of no library voice answers 404" test "$(curl -sS --noproxy '*' -o "$work/reply" -w '%{http_code}' "$base/api/voices/library/preview?id=nothing")" = 404
check "with no preview" grep -qx 'no preview' "$work/reply"

# Emotes and vision.
check "a search with female 0 is a female search" py '
import json, sys
a, b = json.loads(sys.argv[1]), json.loads(sys.argv[2]); assert len(a) <= 25 and a == b, (a[:2], b[:2])
' "$(get '/api/emotes/search?q=wave&female=0')" "$(get '/api/emotes/search?q=wave&female=1')"
check "the vision state names interval and usable, age -1 before a description" py '
import json, sys
d = json.loads(sys.argv[1])
assert d["age_s"] == -1 and "interval" in d and "usable" in d and "interval_s" not in d, d
' "$(get /api/ruruzuvad)"
check "the clothing catalogue is a list" py 'import json,sys; assert isinstance(json.loads(sys.argv[1]), list)' "$(get /api/fw/clothing)"
check "the paired catalogue reset gives the built-in text" py '
import json, sys
d = json.loads(sys.argv[1]); assert d["count"] > 0 and d["paired_anims"].strip(), d
' "$(post /api/fw/pairedanims/catalog '{"replace":true}')"

# Recordings: WAVs from Python's wave and sox.
python3 - "$work" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1] + "/mono.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(16000)
    w.writeframes(b"".join(struct.pack("<h", (i * 37) % 2000 - 1000) for i in range(16000)))
PY
sox -n -r 22050 -b 24 -c 2 "$work/deep.wav" synth 0.3 sine 440
upload() { curl -sS --noproxy '*' -o "$work/reply" -w '%{http_code}' -H 'Content-Type: audio/wav' --data-binary "@$2" "$base/api/fw/voice-samples/upload?key=$1"; }
check "a lower-case hash uploads" test "$(upload game:00abcdef "$work/mono.wav")" = 200
gamefile=$(py 'import json,sys; print(json.load(open(sys.argv[1]))["file"])' "$work/reply")
check "into the upper-case folder" test -f "$prog/voices/game/00ABCDEF/$gamefile"
upload game:00ABCDEF "$work/mono.wav" >/dev/null
check "two uploads to one game key keep two files" test "$(ls "$prog/voices/game/00ABCDEF" | wc -l)" = 2
check "a 24-bit stereo WAV is refused" test "$(upload npc:someone "$work/deep.wav")" = 400
check "with the reader's text" grep -q '"error":"needs a 16-bit PCM WAV: WAV must be 16-bit PCM (got 24-bit, 2 ch)"' "$work/reply"
check "an unknown prefix is refused" test "$(upload voice:x "$work/mono.wav")" = 400
check "with the key text" py 'import json,sys; assert json.load(open(sys.argv[1]))["error"] == "key must be game:<HASH> or npc:<key>"' "$work/reply"
check "a bad hash is refused" test "$(upload game:1234 "$work/mono.wav")" = 400
head -c $((30 * 1024 * 1024 + 1)) /dev/zero >"$work/big.bin"
check "30 MiB and one byte are refused" test "$(upload npc:someone "$work/big.bin")" = 400
check "as too big" grep -q 'too big (30 MB max)' "$work/reply"
check "an npc upload answers its file" test "$(upload npc:pc:1A2B "$work/mono.wav")" = 200
check "named by the file key" grep -q '"file":"pc_1A2B.wav"' "$work/reply"
sox -n -r 16000 -b 16 -c 1 "$work/second.wav" synth 0.5 sine 300
upload npc:pc:1A2B "$work/second.wav" >/dev/null
check "two uploads to one npc key keep one file, the second" cmp -s "$work/second.wav" "$prog/voices/npc/pc_1A2B.wav"
check "one file in the npc folder" test "$(ls "$prog/voices/npc" | wc -l)" = 1
check "a recording plays" test "$(curl -sS --noproxy '*' -o "$work/played" -w '%{http_code}' "$base/api/fw/voice-samples/file?key=game:00abcdef&file=$gamefile")" = 200
check "as the stored bytes" cmp -s "$work/played" "$work/mono.wav"
echo secret >"$prog/voices/secret.wav"
for target in "key=game:..&file=secret.wav" "key=game:../..&file=config.json" "key=npc:x&file=../secret.wav" \
              "key=npc:x&file=..%5Csecret.wav" "key=npc:x&file=config.json"; do
  check "playing $target is refused" test "$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' "$base/api/fw/voice-samples/file?$target")" = 400
done
check "deleting with a traversal key is refused" test "$(status /api/fw/voice-samples/delete '{"key":"game:..","file":"secret.wav"}')" = 400
check "and the file outside stays" test -f "$prog/voices/secret.wav"
check "a recording is deleted" test "$(post /api/fw/voice-samples/delete "{\"key\":\"game:00ABCDEF\",\"file\":\"$gamefile\"}")" = '{"ok":true}'
check "its file is gone" test ! -e "$prog/voices/game/00ABCDEF/$gamefile"
check "deleting it again answers ok" test "$(post /api/fw/voice-samples/delete "{\"key\":\"game:00ABCDEF\",\"file\":\"$gamefile\"}")" = '{"ok":true}'
check "the sample list names the folder and the engine" py '
import json, sys
d = json.loads(sys.argv[1]); assert d["dir"].endswith("voices") and "rows" in d and "harvest" in d and "engine" in d, d
' "$(get /api/fw/voice-samples)"
check "a clone under a non-cloning engine is refused" test "$(status /api/fw/voice-samples/clone '{"key":"npc:pc:1A2B"}')" = 400
check "with the engine text" grep -q 'pick Inworld or ElevenLabs as the voice engine first' "$work/reply"
check "forgetting a clone answers ok" test "$(post /api/fw/voice-samples/forget-clone '{"provider":"inworld","key":"npc:pc_1A2B"}')" = '{"ok":true}'
curl -sS --noproxy '*' -D "$work/head" -o "$work/apidoc" "$base/api/fw/apidoc"
check "the manual is the built-in API.md" cmp -s "$work/apidoc" <(get /API.md)
check "as markdown" grep -qi '^content-type: text/markdown; charset=utf-8' "$work/head"

# Persistent people.
cv=$(post /api/fw/persistent/persist "{\"id\":\"$first\"}" | py 'import json,sys; print(json.load(sys.stdin)["cv_id"])')
check "a person is made persistent" test -n "$cv"
check "the persistent list shows them online, 2.2 m away" py '
import json, sys
d = json.loads(sys.argv[1])
p = next(p for p in d["personas"] if p["cv_id"] == sys.argv[2])
assert p["online"] is True and abs(p["distance"] - 2.236) < 0.05 and p["history"] is None, (p["online"], p["distance"])
assert "memory_count" in p and isinstance(p["relations"], list) and d["chain"] and "settings" in d, d.keys()
' "$(get /api/fw/persistent)" "$cv"
upper=$(tr '[:lower:]' '[:upper:]' <<<"$cv")
check "the mod route finds the id as written" py 'import json,sys; assert json.loads(sys.argv[1])["cv_id"] == sys.argv[2]' "$(get "/api/v1/persistent/$cv")" "$cv"
check "and not in other case" test "$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' "$base/api/v1/persistent/$upper")" = 404
check "a nickname is set" test "$(post /api/fw/persistent/edit "{\"cv\":\"$cv\",\"nickname\":\"Doc\",\"dob\":\"1970-05-06\"}")" = '{"ok":true}'
check "the 30th of February is refused" test "$(status /api/fw/persistent/edit "{\"cv\":\"$cv\",\"dob\":\"1970-02-30\"}")" = 400
post /api/fw/persistent/edit "{\"cv\":\"$cv\",\"dob\":\"\"}" >/dev/null
check "an edit without nickname or dob keeps both" py '
import json, sys
p = json.loads(sys.argv[1]); assert p.get("nickname") == "Doc" and p.get("dob") == "1970-05-06", (p.get("nickname"), p.get("dob"))
' "$(get "/api/v1/persistent/$cv")"
post /api/fw/persistent/edit "{\"cv\":\"$cv\",\"nickname\":\"\"}" >/dev/null
check "an empty nickname clears it" py 'import json,sys; assert not json.loads(sys.argv[1]).get("nickname")' "$(get "/api/v1/persistent/$cv")"
check "describe of nobody answers 404" test "$(status /api/fw/persistent/describe '{"cv":"cv-9999"}')" = 404
check "describe without a vision role answers 409" test "$(status /api/fw/persistent/describe "{\"cv\":\"$cv\"}")" = 409
check "with the reason" grep -q 'has to be on screen, close by (and the vision role needs a key)' "$work/reply"
key=$(get "/api/v1/persistent/$cv" | py 'import json,sys; print(json.load(sys.stdin)["key"])')
post /api/v1/relationships "{\"a\":\"player\",\"b\":\"$key\",\"familiarity\":2,\"affinity\":1,\"contact\":true}" >"$work/bumped"
check "a bump answers the relation" py 'import json,sys; d=json.load(open(sys.argv[1])); assert d["familiarity"] >= 2, d' "$work/bumped"
check "a bump without b answers 400" test "$(status /api/v1/relationships '{"a":"player"}')" = 400
check "the relation is listed with the contact" py '
import json, sys
rows = json.loads(sys.argv[1]); assert any(r.get("contact") is True for r in rows), rows
' "$(get "/api/v1/relationships?actor=$key")"
check "forgetting answers ok" test "$(post /api/fw/persistent/forget "{\"cv\":\"$cv\"}")" = '{"ok":true}'
check "the person is gone from the list" py '
import json, sys
d = json.loads(sys.argv[1])
assert all(p["cv_id"] != sys.argv[2] for p in d["personas"]), "still listed"
assert all(sys.argv[3] not in (r["a"], r["b"]) for r in d["relations"]), d["relations"]
' "$(get /api/fw/persistent)" "$cv" "$key"

# Street labels.
check "a street label is stored" test "$(post /api/fw/streets/label '{"hash":"00c0ffee","label":" Ocean Drive "}')" = '{"ok":true}'
check "under the upper-case hash, trimmed" py 'import json,sys; assert json.load(open(sys.argv[1]+"/config.json"))["street_labels"]["00C0FFEE"] == "Ocean Drive"' "$prog"
post /api/fw/streets/label '{"hash":"00C0FFEE","label":"  "}' >/dev/null
check "a blank label removes it" py 'import json,sys; assert "00C0FFEE" not in json.load(open(sys.argv[1]+"/config.json")).get("street_labels", {})' "$prog"
check "the streets seen are a list" py 'import json,sys; assert isinstance(json.loads(sys.argv[1]), list)' "$(get /api/fw/streets)"

# The recogniser stopped stays stopped over a restart of the program alone.
check "the recogniser stops" test "$(post /api/fw/whisper/stop '')" = '{"ok":true}'
check "automatic start is off in the file" py 'import json,sys; assert json.load(open(sys.argv[1]+"/config.json"))["whisper_auto_start"] is False' "$prog"
stopChild "$game"
waitFor 300 sh -c "! pgrep -f '^$prog/Corvane --pid' >/dev/null" || fail "the program did not end with the game"
mv "$prog/logs/Corvane.log" "$work/first.log"
"$prog/Corvane" --dir "$prog" >"$work/alone.out" 2>&1 &
pids+=($!)
dashboardPort "$prog" 300 || fail "the restarted program names no dashboard port"
check "after the restart automatic start stays off" py '
import json, sys
d = json.loads(sys.argv[1]); c = json.load(open(sys.argv[2] + "/config.json"))
assert c["whisper_auto_start"] is False and not d.get("running"), (c["whisper_auto_start"], d)
' "$(get /api/fw/whisper)" "$prog"

[ "$failures" -eq 0 ] || exit 1
echo "people and voice routes: all checks passed"
