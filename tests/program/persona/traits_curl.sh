#!/usr/bin/env bash
# Starts the real program with one stored person and talks to the traits routes with curl.
#   traits_curl.sh <Corvane program>
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/program_check.sh"
mkdir -p "$work/prog/saves/default"
cat >"$work/prog/saves/default/npcs.json" <<'JSON'
{"cv:rosa": {"key": "cv:rosa", "uuid": "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d10", "name": "Rosa", "persistent": true,
             "age": 30, "occupation": "cashier"}}
JSON
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || true
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1
get() { curl -sS --noproxy '*' "$@"; }

table=$(get "$base/api/fw/traits")
check "the trait table has 55 rows" test "$(grep -o '"key":' <<<"$table" | wc -l)" = 55
check "a row names both ends" grep -q '{"key":"friendly","pos":"Friendly","neg":"Unfriendly"' <<<"$table"

person=$(get "$base/api/fw/npc/cv:rosa/traits")
check "a person's traits are answered" grep -q '"written":false' <<<"$person"
check "with the lens" grep -q '"lens":"' <<<"$person"

set=$(get -H 'Content-Type: application/json' -d '{"values":{"friendly":90}}' "$base/api/fw/npc/cv:rosa/traits")
check "values set by hand come back" grep -q '"friendly":90' <<<"$set"
check "and are then written" grep -q '"written":true' <(get "$base/api/fw/npc/cv:rosa/traits")

status=$(get -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' -d '{"values":{"friendly":1.5}}' "$base/api/fw/npc/cv:rosa/traits")
check "a fractional value is a bad request" test "$status" = 400
status=$(get -o /dev/null -w '%{http_code}' "$base/api/fw/npc/nobody/traits")
check "an unknown person is 404" test "$status" = 404

check "after death can be switched on" grep -qx '{"ok":true}' <(get -H 'Content-Type: application/json' -d '{"value":"on"}' "$base/api/fw/npc/cv:rosa/afterdeath")

[ "$failures" = 0 ]
