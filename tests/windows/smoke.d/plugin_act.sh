# Corvane.asi under wine carries out an ACT line: pipeprobe, started by the plug-in as its Corvane.exe,
# sends "ACT stand_face" for the one person of winhost's tiny world after the hello, and the host sees
# the stop and face natives of that verb with their words. Sourced by tests/windows/smoke after plugin.sh.
act_prefix="$build/wineprefix-plugin"
act_game="$work/game-act"
mkdir -p "$act_game/plugins/Corvane"
cp "$build/plugin/host/Corvane.asi" "$act_game/plugins/"
cp "$build/tools/pipeprobe/pipeprobe.exe" "$act_game/plugins/Corvane/Corvane.exe"
printf 'ACT\tstand_face\t000000020000000100000000000000b1\t\t\n' >"$act_game/plugins/Corvane/send.txt"
act_asi=$(win_path "$act_game/plugins/Corvane.asi")
WINEPREFIX="$act_prefix" wine_run 120 "$build/tools/winhost/winhost.exe" "$act_asi" 600 act \
  >"$work/winhost-act.out" 2>&1 || true
check "an ACT line from the pipe stops the person's tasks" \
  grep -q "winhost: native e9500d321e10c3ed called with 4 words: 200000001 b1 0 0" "$work/winhost-act.out"
check "and turns the person to face the player" \
  grep -q "winhost: native eeacac53a52dc2bf called with 5 words: 200000001 b1 100000001 a1 bb8" "$work/winhost-act.out"
check "the ACT frame runs to the end" grep -q "winhost: done" "$work/winhost-act.out"
stop_wineserver "$act_prefix"
