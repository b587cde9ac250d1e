# Corvane.asi under wine: the tiny host loads it, the plug-in starts the program from plugins\Corvane and
# sends its hello over the real named pipe. The program here is pipeprobe, which records what it receives.
# A prefix of its own gives the plug-in a pipe namespace that no other Corvane.exe of the smoke test uses.
plugin_prefix="$build/wineprefix-plugin"
plugin_game="$work/game"
mkdir -p "$plugin_game/plugins/Corvane" "$plugin_prefix"
cp "$build/plugin/host/Corvane.asi" "$plugin_game/plugins/"
cp "$build/tools/pipeprobe/pipeprobe.exe" "$plugin_game/plugins/Corvane/Corvane.exe"
WINEPREFIX="$plugin_prefix" wine_run 300 wineboot -i >/dev/null 2>&1
stop_wineserver "$plugin_prefix"
plugin_asi=$(win_path "$plugin_game/plugins/Corvane.asi")
# First an impostor serves the pipe from outside plugins\Corvane: the plug-in must not talk to it.
mkdir -p "$work/impostor"
cp "$build/tools/pipeprobe/pipeprobe.exe" "$work/impostor/"
# It serves for as long as the host may take to start on a loaded machine, not its usual minute.
(cd "$work/impostor" && WINEPREFIX="$plugin_prefix" exec "$wine" ./pipeprobe.exe --wait 600 \
  >"$work/impostor.out" 2>&1) &
plugin_impostor=$!
check "the impostor serves the pipe" wait_for 60 test -e "$work/impostor/serving.txt"
WINEPREFIX="$plugin_prefix" wine_run 60 "$build/tools/winhost/winhost.exe" "$plugin_asi" 240 \
  >"$work/winhost-impostor.out" 2>&1 || true
if grep -q "Corvane: the pipe's server is not our Corvane.exe; not connecting" "$work/winhost-impostor.out"; then
  check "the plug-in refuses a pipe server that is not its Corvane.exe" true
else
  check "the plug-in refuses a pipe server that is not its Corvane.exe" false
  kill -0 "$plugin_impostor" 2>/dev/null && echo "#   the impostor still runs" >&3 || echo "#   the impostor had ended" >&3
  sed 's/^/#   impostor: /' "$work/impostor.out" | tail -5 >&3
  sed 's/^/#   host: /' "$work/winhost-impostor.out" | tail -20 >&3
fi
check "the impostor receives no hello" bash -c "! grep -qs '\"t\":\"hello\"' '$work/impostor/received.txt'"
kill "$plugin_impostor" 2>/dev/null || true
stop_wineserver "$plugin_prefix"
rm -f "$plugin_game/plugins/Corvane/received.txt"

WINEPREFIX="$plugin_prefix" wine_run 120 "$build/tools/winhost/winhost.exe" "$plugin_asi" 900 fault \
  >"$work/winhost.out" 2>&1 &
plugin_host=$!
plugin_received="$plugin_game/plugins/Corvane/received.txt"
check "the plug-in loads in the host" wait_for 60 grep -q "winhost: init 0, plug-in Corvane 2.1.26" "$work/winhost.out"
check "a faulting native is caught and switched off" wait_for 60 grep -q "winhost: after the fault, the native ran 1 time(s)" "$work/winhost.out"
check "the fault is logged" grep -q "Corvane: native 0x1122334455667788 faulted; switched off for good" "$work/winhost.out"
check "a native that handles its own fault runs to its end and stays on" \
  wait_for 30 grep -q "winhost: the native that handles its own fault ran 2 time(s), answered 2 time(s)" "$work/winhost.out"
check "only the native that faulted is blamed" bash -c "! grep -q 'native 0x2233445566778899 faulted' '$work/winhost.out'"
check "the plug-in starts Corvane.exe" wait_for 60 grep -q "Corvane: started Corvane.exe" "$work/winhost.out"
check "the plug-in connects to the Corvane.exe it started" wait_for 60 grep -q "Corvane: connected to Corvane.exe" "$work/winhost.out"
check "hello reaches Corvane.exe over the named pipe" wait_for 30 grep -q '^{"t":"hello","v":"2.1.26","pid":[0-9]*,"game":1794606036,"hook":65792,"exe":".*winhost.exe"}$' "$plugin_received"
check "lastnative.bin keeps the faulting native" bash -c "od -An -tx8 '$plugin_game/plugins/Corvane/lastnative.bin' | grep -q 1122334455667788"
check "the game's host runs its frames to the end" wait_for 60 grep -q "winhost: done" "$work/winhost.out"
check "after the plug-in is unloaded the game's own faults stay the game's" \
  wait_for 30 grep -q "winhost: after unloading the plug-in, the game handled its own fault (7)" "$work/winhost.out"
wait "$plugin_host" 2>/dev/null || true
stop_wineserver "$plugin_prefix"

# Then the real program: the plug-in starts Corvane.exe from plugins\Corvane, and its log shows the game.
rm -rf "$plugin_game/plugins/Corvane"
mkdir -p "$plugin_game/plugins/Corvane"
cp "$build/program/Corvane.exe" "$plugin_game/plugins/Corvane/Corvane.exe"
WINEPREFIX="$plugin_prefix" wine_run 120 "$build/tools/winhost/winhost.exe" "$plugin_asi" 1200 \
  >"$work/winhost-program.out" 2>&1 &
plugin_host=$!
check "the real Corvane.exe logs the game connected" \
  wait_for 90 grep -qs "game connected: Corvane.asi 2.1.26, game build 1794606036" "$plugin_game/plugins/Corvane/logs/Corvane.log"
check "the plug-in connects to the real Corvane.exe" grep -q "Corvane: connected to Corvane.exe" "$work/winhost-program.out"
wait "$plugin_host" 2>/dev/null || true
check "the game's host shuts the plug-in down, keyboard thread and all" grep -q "winhost: done" "$work/winhost-program.out"
check "the plug-in carries out every setting Corvane.exe sends after the hello" \
  bash -c "! grep -q 'is not available yet' '$work/winhost-program.out'"
stop_wineserver "$plugin_prefix"
