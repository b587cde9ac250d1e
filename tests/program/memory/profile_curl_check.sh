#!/usr/bin/env bash
# Starts the real program on a private folder and talks to its player profile and setup routes with curl.
#   profile_curl_check.sh <Corvane program>
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "ok - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

export CORVANE_RUNTIME_DIR="$work/runtime"
mkdir -p "$CORVANE_RUNTIME_DIR" "$work/prog/logos"
printf 'PNGDATA' >"$work/prog/logos/corvane.png"
"$program" --dir "$work/prog" >"$work/out" 2>&1 &
pid=$!
port=
for _ in $(seq 1 200); do
  port=$(grep -o 'dashboard: http://localhost:[0-9]*' "$work/prog/logs/Corvane.log" 2>/dev/null | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
check "the log names the dashboard port" test -n "$port"
[ -n "$port" ] || exit 1
base="http://127.0.0.1:$port"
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
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' -d '{oops' "$base/api/player/bio")
check "a body that is not JSON answers 400" test "$status" = 400
check "the people list answers a list" test "$(get /api/fw/npclist)" = '[]'
check "a logo is served" test "$(get /logos/corvane.png)" = 'PNGDATA'
status=$(curl -sS --noproxy '*' -o /dev/null -w '%{http_code}' "$base/logos/config.json")
check "anything but a .png answers 404" test "$status" = 404

echo "profile curl check: $failures failed"
[ "$failures" = 0 ]
