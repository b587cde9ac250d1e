#!/usr/bin/env bash
# Starts the real program on a private folder and talks to its player profile and setup routes with curl.
#   profile_curl_check.sh <Corvane program>
set -euo pipefail
program=$1
source "$(dirname "$0")/../../support/program_check.sh"
mkdir -p "$work/prog/logos"
printf 'PNGDATA' >"$work/prog/logos/corvane.png"
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pids+=($!)
dashboardPort "$work/prog" || true
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1
get() { curl -sS --noproxy '*' "$base$1"; }
post() { curl -sS --noproxy '*' -H 'Content-Type: application/json' -d "$2" "$base$1"; }

check "setup starts not done" test "$(get /api/setup)" = '{"done":false}'
check "setup can be marked done" test "$(post /api/setup '{"done":true}')" = '{"ok":true}'
check "and reads back done" test "$(get /api/setup)" = '{"done":true}'
check "the profile is saved" test "$(post /api/player/bio '{"name":"Lucy","bio":{"summary":"A driver."}}')" = '{"ok":true}'
bio=$(get /api/player/bio)
check "the profile reads back with its name and fields" \
  grep -q '"name":"Lucy".*"bio":{"summary":"A driver."},"fields":\["summary","occupation"' <<<"$bio"
check "the configuration holds the profile" grep -q '"summary": "A driver."' "$work/prog/config.json"
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' -d '{oops' "$base/api/player/bio")
check "a body that is not JSON answers 400" test "$status" = 400
check "the people list answers a list" test "$(get /api/fw/npclist)" = '[]'
check "a logo is served" test "$(get /logos/corvane.png)" = 'PNGDATA'
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' "$base/logos/config.json")
check "anything but a .png answers 404" test "$status" = 404

echo "profile curl check: $failures failed"
[ "$failures" = 0 ]
