#!/usr/bin/env bash
# Every control of the dashboard page, used in Debian's headless chromium and read back through the
# program's routes and files (dashboard_controls.js): first against the program the simulated game starts
# (three people near the player, two game scripts running, the model test server answering for every
# role), then against a program of its own that the checks stop and start again.
#   dashboard_controls.sh <simhost> <plug-in .so> <Corvane> <corvane-voice> <model-server>
set -euo pipefail
simhost=$1 plugin=$2 program=$3 voice=$4 modelserver=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/program_check.sh"
source "$here/browser.sh"
needBrowser

installInGame "$plugin" "$program" "$voice"
# What the model test server answers: a biography, a player profile and a usual day where those are
# asked for, plain lines elsewhere.
cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "chat", "match": "write a biography of this person", "delay_ms": 3000, "reply": "{\"summary\": \"A crane operator who knows every ship in the port.\", \"personality\": \"Dry\", \"background\": \"Port Gellhorn\", \"appearance\": \"Tall\", \"skills\": \"Cranes\", \"relationships\": \"A sister\", \"aspirations\": \"A boat of his own\", \"occupation\": \"Crane operator\", \"speech_style\": \"Short and flat\", \"interject_summary\": \"Ships\", \"date_of_birth\": \"1990-04-02\", \"address_option\": \"A1\", \"hometown\": \"\", \"public\": {\"face_mood\": \"calm\", \"likes\": \"ships\", \"tone\": \"flat\", \"age\": \"mid 30s\", \"speech_style\": \"short\", \"description\": \"a tall man\"}, \"schedule\": []}"},
  {"api": "chat", "match": "Write the character profile of the player character", "reply": "{\"summary\": \"A driver who owes the wrong people.\", \"occupation\": \"Getaway driver\", \"personality\": \"Calm\", \"background\": \"Vice City\", \"appearance\": \"Lean\", \"skills\": \"Driving\", \"relationships\": \"Few\", \"aspirations\": \"Out\", \"speech_style\": \"Quiet\"}"},
  {"api": "chat", "match": "Reply with exactly: Corvane OK", "reply": "Corvane OK"},
  {"api": "chat", "match": "Decide whether one contact would text", "reply": "{\"contact\": \"cv-0042\", \"message\": \"Slow night at the bar, come by.\", \"meet\": \"\", \"reason\": \"bored\"}"},
  {"api": "chat", "reply": "Hm.\nTONE: neutral"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
local_role() { echo "\"$1\": {\"provider\": \"local\", \"models\": [{\"name\": \"e2e-model\", \"temperature\": 0.7}], \"max_tokens\": 400, \"timeout_s\": 30}"; }
cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "setup_done": true,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {$(local_role default), $(local_role memory), $(local_role meta), $(local_role CharacterProfileGeneration),
           $(local_role UniversalTranslator), $(local_role DiaryGeneration)}}
JSON
# A group chat of the phone and a person known from an earlier game, away from the player, found when the
# program loads.
mkdir -p "$prog/saves/default"
cat >"$prog/saves/default/phone.json" <<'JSON'
{"threads": {"group:g1": [{"from": "event", "text": "Dock crew made the group", "time": "2026-06-01T10:00:00Z", "game_at": "0001-01-01T00:00:00Z", "read": true}]},
 "meetings": [], "next_id": 2, "last_gm": "0001-01-01T00:00:00Z", "last_group_chatter": "0001-01-01T00:00:00Z",
 "groups": {"g1": {"id": "g1", "name": "Dock crew", "members": ["cv-9001", "cv-9002"], "created": "2026-06-01T10:00:00Z"}}}
JSON
cat >"$prog/saves/default/npcs.json" <<'JSON'
{"cv:cv-0042": {"key": "cv:cv-0042", "cv_id": "cv-0042", "name": "Marisol", "male": false, "persistent": true,
                "quick_bio": {"occupation": "Bartender", "speech_style": "Fast and warm"}}}
JSON
cat >"$work/street.scenario" <<'SCENARIO'
no-people
person 102 201 30
person 98 202 30
person 103 198 30
script 1104313981
script 2928553591
look 1
SCENARIO
startGame "$simhost" "$work/street.scenario" --watch
waitFor 200 sh -c "curl -sS --noproxy '*' $base/api/fw/npcs | grep -q 00000002000000030000000000001003" || fail "nobody near the player"

mkdir -p "$work/solo" "$work/solo-runtime"
chmod 700 "$work/solo-runtime"
CHROMIUM=$chromium BASE=$base PROG_DIR=$prog MODEL_PORT=$mport PROGRAM=$program SOLO_DIR="$work/solo" SOLO_RUNTIME="$work/solo-runtime" \
  node "$here/dashboard_controls.js"
