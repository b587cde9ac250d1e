#!/usr/bin/env bash
# The voices on the user's accounts through the real program's dashboard with curl, the services at the
# model test server: both lists with their paging and ElevenLabs' older list when the newer one fails,
# an import polled from its first phase to "done" with designed.json updated, a refused second start,
# and an account deletion whose id reaches the service as one escaped path segment.
#   account_curl.sh <Corvane> <model-server>
set -euo pipefail
program=$1 modelserver=$2
source "$(dirname "$0")/../../support/program_check.sh"

cat >"$work/rules.json" <<'JSON'
{"rules": [
  {"api": "inworld_voices", "page_size": 2, "delay_ms": 700, "voices": [
    {"voiceId": "zed", "displayName": "Zed", "source": "SYSTEM", "langCode": "EN_US"},
    {"voiceId": "acct__maria", "displayName": "Maria", "source": "IVC", "langCode": "EN_US", "description": "Warm Cuban voice"},
    {"voiceId": "acct__diego", "displayName": "Diego", "source": "IVC", "langCode": "es-MX"},
    {"voiceId": "amy", "displayName": "Amy", "source": "SYSTEM", "langCode": "EN_US"},
    {"voiceId": "acct__kate", "displayName": "Kate", "source": "TVD", "langCode": "EN_us"}]},
  {"api": "elevenlabs_voices", "path": "/v2/", "status": 500},
  {"api": "elevenlabs_voices", "voices": [
    {"voice_id": "el-rachel", "name": "Rachel", "category": "premade", "labels": {"gender": "female"}},
    {"voice_id": "el-mine", "name": "Mine", "category": "cloned", "labels": {"accent": "british"}}]},
  {"api": "inworld_delete", "body": "{}"}
]}
JSON
startModelServer "$modelserver" "$work/rules.json" || fail "the model server did not start"
mkdir -p "$work/prog"
cat >"$work/prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "tts_engine": "inworld",
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true},
               {"id": "inworld", "name": "Inworld", "base_url": "http://127.0.0.1:$mport/inworld",
                "api_key": "aW53b3JsZC1rZXk=", "need_key": true, "tts": true},
               {"id": "elevenlabs", "name": "ElevenLabs", "base_url": "http://127.0.0.1:$mport/eleven/v1",
                "api_key": "el-key-0123456789", "need_key": true, "tts": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || fail "the log names no dashboard port"
get() { curl -sS --noproxy '*' "$base$1"; }
post() { curl -sS --noproxy '*' -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
requests() { curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" >"$work/requests"; }
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }

get "/api/voices/account?provider=inworld" >"$work/inworld"
check "Inworld lists own voices first, then by name" \
  test "$(json "$work/inworld" "' '.join(v['id'] for v in d)")" = "acct__diego acct__kate acct__maria amy zed"
requests
check "Inworld was read in three pages of two" \
  test "$(json "$work/requests" "' '.join(r['target'].split('?')[1] for r in d if r['api']=='inworld_voices')")" = \
  "pageSize=500 pageSize=500&pageToken=page-2 pageSize=500&pageToken=page-4"

get "/api/voices/account?provider=elevenlabs" >"$work/eleven"
check "ElevenLabs' older list answers when the newer one fails" \
  test "$(json "$work/eleven" "' '.join(v['id']+':'+str(v['mine']).lower() for v in d)")" = "el-mine:true el-rachel:false"
requests
check "the newer list was asked first, then the older" \
  test "$(json "$work/requests" "' '.join(r['path'] for r in d if r['api']=='elevenlabs_voices')")" = \
  "/eleven/v2/voices /eleven/v1/voices"

status=$(post /api/voices/account/import '{"provider":"inworld"}')
check "an import starts" test "$status" = 200
check "its first phase reads the voice list" test "$(json "$work/body" "d['phase']")" = "Reading the voice list…"
status=$(post /api/voices/account/import '{"provider":"inworld","scope":"all"}')
check "a second start while it runs is refused" test "$status" = 400
check "with the running import's text" \
  test "$(json "$work/body" "d['error']")" = "an import from inworld is already running"
done_() { get "/api/voices/account/import?provider=inworld" >"$work/job"; [ "$(json "$work/job" "d['phase']")" = done ]; }
check "the import is followed to done" waitFor 300 done_
check "with its counts" test "$(json "$work/job" "'%d %d %d %d %d' % (d['read'], d['total'], d['imported'], d['skipped'], d['library'])")" = "5 3 2 1 2"
check "and its rows, imported first" \
  test "$(json "$work/job" "' '.join(r['id']+':'+r['status'] for r in d['rows'])")" = \
  "acct__kate:imported acct__maria:imported acct__diego:skipped"
check "designed.json holds the imported voices" \
  test "$(json "$work/prog/voices/designed.json" "' '.join(sorted(v['voice_id'] for v in d['voices'] if v.get('kind')=='imported'))")" = \
  "acct__kate acct__maria"
check "the log says what the import did" grep -q 'voice import (inworld, mine): 5 voices in the account, 2 left out by the choice, 2 imported' "$work/prog/logs/Corvane.log"
status=$(post /api/voices/account/import '{"provider":"inworld","scope":"some"}')
check "an unknown scope is refused" test "$status" = 400

status=$(post /api/voices/account/delete '{"provider":"inworld","ids":["acct__kate","../../v1/models"]}')
check "the deletion answers" test "$status" = 200
check "both ids were deleted" test "$(json "$work/body" "d['deleted']")" = 2
requests
check "an id with ../ reaches the service as one escaped segment" \
  test "$(json "$work/requests" "' '.join(r['target'] for r in d if r['api']=='inworld_delete')")" = \
  "/inworld/voices/v1/voices/acct__kate /inworld/voices/v1/voices/..%2F..%2Fv1%2Fmodels"
check "the deleted voice left the library" \
  test "$(json "$work/prog/voices/designed.json" "' '.join(v['voice_id'] for v in d['voices'])")" = "acct__maria"

status=$(post /api/voices/bulk-delete '{"area":"clones"}')
check "bulk deletion refuses an unknown area" test "$(cat "$work/body")" = '{"done":{},"errors":["unknown area clones"]}'
status=$(post /api/voices/account/catalog '{"provider":"inworld","voices":[{"id":"acct__maria","name":"Maria","male":false,"age":44,"style":"warm, slow"}]}')
check "a reviewed draft updates its library entry" test "$(cat "$work/body")" = '{"added":0,"updated":1}'
exit "$failures"
