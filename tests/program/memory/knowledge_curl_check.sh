#!/usr/bin/env bash
# Starts the real program on a private folder and talks to its knowledge and world-knowledge routes with
# curl: the built-in pack's status, a world_knowledge folder taking its place after a reload, why entries
# apply, and saving and restoring the entries, which knowledge.json keeps.
#   knowledge_curl_check.sh <Corvane program>
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/program_check.sh"
prog="$work/prog"
mkdir -p "$prog"
"$program" --dir "$prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$prog" || true
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1
get() { curl -sS --noproxy '*' "$base$1"; }
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
status() { curl -sS --noproxy '*' -o "$work/body" -w '%{http_code}' -H 'Content-Type: application/json' -d "$2" "$base$1"; }
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$work/reply"; }

get /api/fw/lore >"$work/reply"
check "the built-in pack answers by category" json '
c = d["categories"]
assert d["source"] == "built in" and d["records"] == sum(c.values()), d
assert c["Regions"] == 8 and c["Places"] == 9 and c["Cars"] == 29 and c["Work"] == 7, c
assert d["budget"] == 1600 and d["enabled"] is True and d["folder"].endswith("/world_knowledge"), d'

check "the first start wrote the built-in entries" \
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["entries"]) == 70' "$prog/knowledge.json"

mkdir -p "$prog/world_knowledge/regions"
printf '# Harbor Coast\n\nStatus: official_material\n\nThe coast is busy.\n' >"$prog/world_knowledge/regions/harbor_coast.md"
check "before a reload the built-in pack stays" sh -c "curl -sS --noproxy '*' $base/api/fw/lore | grep -q '\"source\":\"built in\"'"
check "a reload reads the program folder's pack" test "$(post /api/fw/lore/reload '')" = '{"records":1}'
get /api/fw/lore >"$work/reply"
check "which then answers alone" json '
assert d["records"] == 1 and d["categories"] == {"Regions": 1} and d["source"].endswith("/world_knowledge"), d'
check "the log names the reload" grep -q "world knowledge: 1 lore records (.*world_knowledge)" "$prog/logs/Corvane.log"

get '/api/fw/knowledge/why?id=&context=How%20much%20is%20a%20coffee%3F' >"$work/reply"
check "why answers every entry and the texts" json '
rows = {r["id"]: r["applies"] for r in d["entries"]}
assert len(d["entries"]) == 70 and rows["money_talk"] and rows["leonida"] and not rows["g_cop"], rows
assert any(t.startswith("Rough prices around here") for t in d["texts"]), d["texts"]'

check "a list whose entries lack ids is refused" test "$(status /api/fw/knowledge '[{"id":" "}]')" = 400
check "with the reason" grep -q '"error":"an entry has no id"' "$work/body"
check "a body that is not a list is refused" test "$(status /api/fw/knowledge '{"id":"x"}')" = 400
check "as a bad request" grep -q '"error":"bad request"' "$work/body"
check "a list is saved" \
  test "$(post /api/fw/knowledge '[{"id":"mine","title":"Mine","content":"Coffee is cheap at the pier.","keywords":["coffee"],"enabled":true}]')" = '{"ok":true}'
check "knowledge.json keeps it with the built-ins as removed" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert [e["id"] for e in d["entries"]] == ["mine"] and len(d["removed_builtin"]) == 70, d' "$prog/knowledge.json"
get '/api/fw/knowledge/why?id=player&context=coffee' >"$work/reply"
check "why sees the saved list" json 'assert d == {"entries": [{"id": "mine", "applies": True}], "texts": ["Coffee is cheap at the pier."]}, d'
check "restoring adds the 70 built-ins" test "$(post /api/fw/knowledge/restore '{"reset":false}')" = '{"restored":70}'
check "restoring with reset puts them all back" test "$(post /api/fw/knowledge/restore '{"reset":true}')" = '{"restored":70}'
check "a restore body that does not decode restores without reset" test "$(post /api/fw/knowledge/restore '{oops')" = '{"restored":0}'
check "and knowledge.json holds 71 entries" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d["entries"]) == 71 and d["removed_builtin"] is None, d' "$prog/knowledge.json"

echo "knowledge curl check: $failures failed"
[ "$failures" = 0 ]
