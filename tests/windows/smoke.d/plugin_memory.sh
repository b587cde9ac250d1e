# Corvane.asi under wine reads the game's memory: winhost's "memory" world loads a module with the
# supported build's stamp and a large image (found through the system's loader list), the game's HUD
# functions as fakes, a guard page under the subtitle manager, an uncommitted page under the blip manager
# and the outside mod bus with a no-access ring tail. pipeprobe, as the plug-in's Corvane.exe, sends NHUD
# and BLIP lines after the hello and records the reports. Sourced by tests/windows/smoke after plugin.sh.
memory_prefix="$build/wineprefix-plugin"
memory_game="$work/game-memory"
memory_folder="$memory_game/plugins/Corvane"
mkdir -p "$memory_folder"
cp "$build/plugin/host/Corvane.asi" "$memory_game/plugins/"
cp "$build/tools/pipeprobe/pipeprobe.exe" "$memory_folder/Corvane.exe"
memory_help=$(head -c 300 /dev/zero | tr '\0' 'h')
{
  printf 'NHUD\thelp\t0\t%s\n' "$memory_help"
  printf 'NHUD\ttitle\t3\tFirst\tshown\n'
  printf 'NHUD\ttitle\t3\tSecond\tfaults\n'
  printf 'NHUD\ttitle\t3\tThird\tnot tried\n'
  printf 'NHUD\tsub\t0\tbehind a guard page\n'
  printf 'BLIP\t2\t120.0,180.0,30.0\tMeet Ana\n'
} >"$memory_folder/send.txt"
echo 30 >"$memory_folder/stay.txt"
memory_asi=$(win_path "$memory_game/plugins/Corvane.asi")
WINEPREFIX="$memory_prefix" wine_run 150 "$build/tools/winhost/winhost.exe" "$memory_asi" 1500 memory \
  >"$work/winhost-memory.out" 2>&1 || true
memory_received="$memory_folder/received.txt"
check "the memory world starts with the image module loaded" grep -q "winhost: memory world ready" "$work/winhost-memory.out"
check "the image is found through the loader list and every HUD row matches" \
  grep -q '^{"t":"nhud","text":true,"titled":true,"subs":true,"why":""}$' "$memory_received"
check "every blip row matches" grep -q '^{"t":"mmem","blipnames":true,"face":true,"why":""}$' "$memory_received"
check "the help text reaches the game's fake cut to 251 bytes" \
  grep -q "winhost: help text of 251 bytes for 5.00 s on the queue 1" "$work/winhost-memory.out"
check "a titled message goes through constructor, push and tear-down" \
  grep -q 'winhost: titled "First" body "shown" pushed 1 released 1 torn down 1' "$work/winhost-memory.out"
check "a faulting push turns titled messages off: the third is not tried" \
  grep -q "winhost: titled pushes 2, subtitles 0, blip records asked 0" "$work/winhost-memory.out"
check "the page test leaves the guard page untouched" grep -q "winhost: the guard page is still a guard page" "$work/winhost-memory.out"
check "the mod bus lists its one named mod" \
  grep -q '^{"t":"vmods","bus":true,"mods":\[{"n":"ModOne","v":"1.2","hb":42}\]}$' "$memory_received"
check "the bus events before the no-access tail are forwarded" \
  test "$(grep -c '^{"t":"vev","from":"ModOne","name":"ev[0-9]*","args":\[[0-9]*\]}$' "$memory_received")" = 252
check "the events in the no-access tail are never read" bash -c "! grep -q '\"name\":\"ev25[2-5]\"' '$memory_received'"
check "the memory world's host runs to its end" grep -q "winhost: done" "$work/winhost-memory.out"
stop_wineserver "$memory_prefix"
