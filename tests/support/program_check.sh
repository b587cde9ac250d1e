# Shared by the shell checks that run the real program (sourced, after "set -euo pipefail"): a private
# folder that goes at exit with every process started for the check, its own runtime and home folders,
# ok/FAIL lines, polling, the game folder with the plug-in and the program, the game itself, the model
# test server and the dashboard's port.
work=$(mktemp -d)
pids=()
failures=0
# A process this shell started, or one of theirs (the game under strace), while it still is: once it has
# ended and been collected, its number is free, and on a busy machine (32768 numbers) it soon belongs to
# another program, a parallel test's.
ourChild() {  # ourChild <pid>
  local pid=$1 stat
  for _ in 1 2 3 4; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    [ "$2" = "$$" ] && return 0
    pid=$2
    [ "$pid" -gt 1 ] || return 1
  done
  return 1
}
stopChild() {  # stopChild <pid> [signal]: signals it only while it is still this shell's
  ourChild "$1" || return 0
  kill -s "${2:-TERM}" "$1" 2>/dev/null || true
}
cleanup() {
  # The program the game started is no child of this shell; it may still be saving into the folder.
  local program
  program=$(pgrep -f "^${prog:-$work/none}/Corvane --pid" | head -n 1 || true)
  # Which are still ours is asked before any is stopped: the game under strace is no longer once strace ends.
  local mine=()
  for p in "${pids[@]}"; do ! ourChild "$p" || mine+=("$p"); done
  for p in "${mine[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$program" ]; then
    for _ in $(seq 1 100); do ended "$program" && break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export CORVANE_RUNTIME_DIR="$work/runtime"
export HOME="$work/home"
mkdir -p "$CORVANE_RUNTIME_DIR" "$HOME"
chmod 700 "$CORVANE_RUNTIME_DIR"

fail() {  # fail <reason>: ends the check with the last lines of the program's log and of the game's output
  echo "FAIL - $*"
  tail -n 30 "${prog:-$work}/logs/Corvane.log" "$work/game.out" "$work/model.out" 2>/dev/null || true
  exit 1
}

writeLocalConfig() {  # writeLocalConfig: after startModelServer, a configuration whose chat and memory
  # roles go to the model test server under a key the checks can look for
  cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)),
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]},
           "memory": {"provider": "local", "models": [{"name": "e2e-model"}]}}}
JSON
}

check() {  # check <description> <command...>: one ok or FAIL line, counted in failures
  local what=$1; shift
  if "$@"; then echo "ok - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

waitFor() {  # waitFor <tries of 0.1 s> <command...>
  local tries=$1; shift
  for _ in $(seq 1 "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# atLeast <n> <command...>: the count the command prints is n or more. Wait with it (waitFor 100 atLeast 1
# requests 'text'), so that the count is taken again on every try: a count in "$(...)" on waitFor's own
# line is taken once, before the wait.
atLeast() {
  local n=$1 got; shift
  got=$("$@") || return 1
  [ -n "$got" ] && [ "$got" -ge "$n" ] 2>/dev/null
}

ended() {  # ended <pid>: the process is gone, or a zombie its parent (the game) has not reaped yet
  ! kill -0 "$1" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]
}

requests() {  # requests <text>: how many chat requests the model test server saw with text in their messages
  curl -sS --noproxy '*' "http://127.0.0.1:$mport/_control/requests" | python3 -c '
import json, sys
def said(r):
    try:
        body = json.loads(r.get("body") or "{}")
    except ValueError:
        return ""
    return "\n".join(str(m.get("content", "")) for m in body.get("messages", []))
print(sum(sys.argv[1] in said(r) for r in json.load(sys.stdin)))' "$1"
}
asked() { test "$(requests "$1")" -ge 1; }  # asked <text>: for waitFor, which runs it anew each try

startModelServer() {  # startModelServer <model-server> [<rules file>]: sets mport; false when it did not start
  local args=(--port-file "$work/model-port")
  [ -n "${2:-}" ] && args+=(--script "$2")
  "$1" "${args[@]}" >"$work/model.out" 2>&1 &
  pids+=($!)
  waitFor 100 test -s "$work/model-port" || return 1
  mport=$(cat "$work/model-port")
}

installInGame() {  # installInGame <plug-in .so> <Corvane> <corvane-voice>: the game folder's plug-in and program; sets prog
  prog="$work/game/plugins/Corvane"
  mkdir -p "$prog"
  cp "$1" "$work/game/plugins/Corvane.so"
  cp "$2" "$prog/Corvane"
  cp "$3" "$prog/corvane-voice"
}

startGame() {  # startGame <simhost> <scenario> [simhost options...]: after installInGame, the game with the
  # plug-in until it plays, the dashboard's feed in $work/feed; sets game, port and base; calls the check's fail
  local simhost=$1 scenario=$2
  shift 2
  "$simhost" --plugin "$work/game/plugins/Corvane.so" --scenario "$scenario" "$@" >"$work/game.out" 2>&1 &
  game=$!
  pids+=($game)
  dashboardPort "$prog" 300 || fail "the program the plug-in started names no dashboard port"
  curl -sN --noproxy '*' --max-time 170 "$base/api/stream" >"$work/feed" 2>/dev/null &
  pids+=($!)
  waitFor 300 grep -q 'game state: .* -> playing' "$prog/logs/Corvane.log" || fail "the game never plays"
}

startScene() {  # startScene <simhost> <model-server> <source root> <name> [simhost options...]: after
  # installInGame, the model test server answering from the scene's rules with its settings in place, then the
  # game playing tools/simhost/scenarios/<name>.scenario, as scripts/run --scene plays it
  local simhost=$1 modelserver=$2 root=$3 name=$4
  shift 4
  local rules=$root/tools/model-server/scripts/$name.json
  startModelServer "$modelserver" "$rules" || fail "the model server did not start"
  writeLocalConfig
  "$root/scripts/scene_config" "$rules" "$prog" || fail "the scene's settings"
  startGame "$simhost" "$root/tools/simhost/scenarios/$name.scenario" "$@"
}

dashboardPort() {  # dashboardPort <program folder> [<tries of 0.1 s>]: sets port and base from the log
  port=
  base=
  waitFor "${2:-200}" grep -q 'dashboard: http://localhost:[0-9]' "$1/logs/Corvane.log" 2>/dev/null || return 1
  port=$(grep -o 'dashboard: http://localhost:[0-9]*' "$1/logs/Corvane.log" | head -n 1 | grep -o '[0-9]*$')
  base="http://127.0.0.1:$port"
}

tracedSimhost() {  # tracedSimhost <simhost>: writes and names a stand-in for the game that runs it with every
  # read of the plug-in's end of the pipe traced into $work/pipe.trace (pipeLines reads it); the game's own
  # pid goes into $work/game.pid, since the tracer lets the game run on when it is ended alone
  cat >"$work/traced-simhost" <<SH
#!/usr/bin/env bash
exec strace -qq -e trace=recvfrom -e signal=none -xx -s 1048576 -o $(printf %q "$work/pipe.trace") \\
  bash -c 'echo \$\$ >"\$0"; exec "\$@"' $(printf %q "$work/game.pid") $(printf %q "$1") "\$@"
SH
  chmod +x "$work/traced-simhost"
  echo "$work/traced-simhost"
}

pipeLines() {  # pipeLines: the command lines the plug-in read from the pipe so far, in order, into $work/pipe.lines
  python3 - "$work/pipe.trace" >"$work/pipe.lines" <<'PY'
import re, sys
data = bytearray()
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r'recvfrom\(\d+, "((?:\\x[0-9a-f]{2})*)"', line)
    if m:
        data += bytes.fromhex(m.group(1).replace("\\x", ""))
sys.stdout.write(data.decode("utf-8", "replace"))
PY
}

sceneAt() {  # sceneAt <text> [<tries of 0.1 s>]: after startGame, waits for the scenario's mark "[scenario] <text>";
  # calls the check's fail when it does not come
  waitFor "${2:-900}" grep -q "^\[scenario\] $1" "$work/game.out" || fail "the scene never got to \"$1\""
}
sceneStepsHeld() {  # sceneStepsHeld: calls the check's fail when a step of the scenario failed so far
  ! grep -q '^simhost: line' "$work/game.out" || fail "a step of the scene failed"
}
