# The game link under wine: the plug-in stand-in plays its script against the running Corvane.exe
# through the real named pipe. Sourced by tests/windows/smoke.
standin="$build/tools/plugin-standin/plugin-standin.exe"
script="$(dirname "${BASH_SOURCE[0]}")/../../../tools/plugin-standin/scripts/gamelink.txt"
standin_status=0
wine_run 120 "$standin" - <"$script" >"$work/standin.out" 2>&1 || standin_status=$?
check "the stand-in script passes against Corvane.exe" test "$standin_status" = 0
[ "$standin_status" = 0 ] || cat "$work/standin.out"
check "the start-up commands arrive" grep -q "^< RADIUS" "$work/standin.out"
check "the hello is logged" wait_for 10 grep -q "game connected: Corvane.asi 2.1.26, game build 1794606036, VeviVari 65792" "$dir_unix/logs/Corvane.log"
check "snapshots make the game playing" wait_for 10 grep -q "game state: not running -> playing" "$dir_unix/logs/Corvane.log"
check "a bad snapshot is logged" grep -q "bad snapshot from the game: " "$dir_unix/logs/Corvane.log"
check "the disconnect is logged" wait_for 10 grep -q "game disconnected" "$dir_unix/logs/Corvane.log"
