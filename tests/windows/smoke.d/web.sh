# The dashboard server of the wine process answers curl from Linux.
# Sourced by tests/windows/smoke: uses check, wait_for, $work and the first instance's $dir_unix.
web_port() { grep -o 'dashboard: http://localhost:[0-9]*' "$dir_unix/logs/Corvane.log" 2>/dev/null | grep -o '[0-9]*$' | head -n 1; }
web_port_logged() { [ -n "$(web_port)" ]; }
check "the dashboard logs its address" wait_for 60 web_port_logged
port=$(web_port)
if [ -n "$port" ]; then
  curl -sS --noproxy '*' --max-time 20 "http://127.0.0.1:$port/api/v1" >"$work/web-about.json" 2>&1 || true
  check "a JSON route answers under wine" grep -q '"name":"Corvane API"' "$work/web-about.json"
  status=$(curl -sS --noproxy '*' --max-time 20 -o "$work/web-missing" -w '%{http_code}' "http://127.0.0.1:$port/api/missing" || true)
  check "an unknown path answers 404 under wine" test "$status" = 404
  curl -sS --noproxy '*' --max-time 20 "http://127.0.0.1:$port/" >"$work/web-page.html" 2>&1 || true
  check "the built-in page is served under wine" grep -q 'Corvane not running' "$work/web-page.html"
fi
