# The WinHTTP client against the Linux model test server: CORVANE_SMOKE_MODEL_SERVER names it (scripts/test
# does, and then it must be there); else the Linux build beside this one has it, or the checks are skipped.
model_server=${CORVANE_SMOKE_MODEL_SERVER:-$build/../linux/tools/model-server/model-server}
probe="$build/tools/http-probe/http-probe.exe"
if [ -n "${CORVANE_SMOKE_MODEL_SERVER:-}" ]; then
  check "the Linux model test server is there for the WinHTTP checks" test -x "$model_server"
fi
if [ -x "$model_server" ] && [ -f "$probe" ]; then
  cat >"$work/model-script.json" <<'JSON'
{"rules": [{"path": "^/slow", "delay_ms": 8000}, {"path": "^/big", "pad_to": 5242880}, {"path": "^/denied", "status": 401}]}
JSON
  "$model_server" --script "$work/model-script.json" --port-file "$work/model.port" >/dev/null 2>&1 &
  model_pid=$!
  check "the model test server starts for the WinHTTP checks" wait_for 20 test -s "$work/model.port"
  port=$(cat "$work/model.port" 2>/dev/null)
  chat='{"model":"m","messages":[{"role":"user","content":"hi"}]}'
  wine_run 90 "$probe" POST "http://127.0.0.1:$port/v1/chat/completions" "$chat" >"$work/probe1.out" 2>&1 || true
  check "WinHTTP: a chat answer arrives" grep -q "Hello from the model test server." "$work/probe1.out"
  wine_run 90 "$probe" POST "http://127.0.0.1:$port/big/chat/completions" "$chat" 60000 4194304 >"$work/probe2.out" 2>&1 || true
  check "WinHTTP: a 5 MiB answer is cut at 4 MiB" grep -q "status 200 bytes 4194304 cut 1" "$work/probe2.out"
  wine_run 90 "$probe" POST "http://127.0.0.1:$port/slow/chat/completions" "$chat" 1000 >"$work/probe3.out" 2>&1 || true
  check "WinHTTP: a slow server hits the time-out" grep -q "^error POST http://127.0.0.1:$port/slow/chat/completions: " "$work/probe3.out"
  wine_run 90 "$probe" POST "http://127.0.0.1:$port/denied/chat/completions?key=SECRET" "$chat" >"$work/probe4.out" 2>&1 || true
  check "WinHTTP: status 401 is an answer" grep -q "status 401" "$work/probe4.out"
  kill "$model_pid" 2>/dev/null || true
else
  echo "skip - WinHTTP client checks (no Linux model server build beside $build)"
fi
