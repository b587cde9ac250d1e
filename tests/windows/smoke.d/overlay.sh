# The overlay window under wine, on a virtual X display: Corvane.exe follows a stand-in game window by
# its process id, a subtitle from the mod API makes the HUD draw, and the layered window "CorvaneOverlay"
# shows itself over the game's client area. A prefix and a display of its own, so the other checks keep
# their message-only windows. Sourced by tests/windows/smoke: uses check, wait_for, $wine, $build, $work.
overlay_prefix="$build/wineprefix-overlay"
overlay_dir="$work/overlay-prog"
mkdir -p "$overlay_prefix" "$overlay_dir"
overlay_display=""
for n in $(seq 91 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { overlay_display=":$n"; break; }
done
overlay_xvfb=""
if [ -n "$overlay_display" ] && command -v Xvfb >/dev/null; then
  # -fbdir keeps the screen in a file (XWD), so the check can read what wine drew as the X server has it.
  mkdir -p "$work/xfb"
  Xvfb "$overlay_display" -screen 0 1280x800x24 -fbdir "$work/xfb" -nolisten tcp >"$work/xvfb.out" 2>&1 &
  overlay_xvfb=$!
fi
check "a virtual X display runs for the overlay" wait_for 30 test -e "/tmp/.X11-unix/X${overlay_display#:}"
overlay_wine() { DISPLAY="$overlay_display" WINEPREFIX="$overlay_prefix" "$wine" "$@"; }
DISPLAY="$overlay_display" WINEPREFIX="$overlay_prefix" wine_run 300 wineboot -i >/dev/null 2>&1
overlay_port=$((20000 + RANDOM % 20000))
printf '{"port": %d, "config_version": "2.1.26", "subtitles": true}\n' "$overlay_port" >"$overlay_dir/config.json"
overlay_dir_win=$(win_path "$overlay_dir")
overlay_pidfile_win=$(win_path "$work/overlay-game.pid")

overlay_wine "$build/tools/overlay-probe/overlay-probe.exe" window "$overlay_pidfile_win" >"$work/overlay-game.out" 2>&1 &
overlay_game=$!
check "the stand-in game window is up" wait_for 60 test -s "$work/overlay-game.pid"
overlay_game_pid=$(tr -d '\r\n' <"$work/overlay-game.pid" 2>/dev/null || true)
overlay_wine "$build/program/Corvane.exe" --dir "$overlay_dir_win" --pid "$overlay_game_pid" >"$work/overlay-prog.out" 2>&1 &
overlay_program=$!
check "Corvane.exe follows the stand-in game" \
  wait_for 60 grep -qs "Corvane 2.1.26 starting in .* (game pid $overlay_game_pid)" "$overlay_dir/logs/Corvane.log"
# What the program said, when it did not start as the checks expect.
overlay_said() {
  echo "# the stand-in game's pid file: $(tr -d '\r\n' <"$work/overlay-game.pid" 2>/dev/null)"
  sed 's/^/# overlay program: /' "$work/overlay-prog.out" 2>/dev/null | tail -20
  sed 's/^/# overlay log: /' "$overlay_dir/logs/Corvane.log" 2>/dev/null | tail -20
}
grep -qs "(game pid $overlay_game_pid)" "$overlay_dir/logs/Corvane.log" || overlay_said
check "the overlay window is created" bash -c "! grep -qs \"overlay: couldn't create the window\" '$overlay_dir/logs/Corvane.log'"
check "the dashboard answers for the overlay check" wait_for 60 \
  curl -sS --noproxy '*' --max-time 5 -o /dev/null "http://127.0.0.1:$overlay_port/api/v1"
# What wine drew, as the X server holds it: pixels of the game's client area not in the game's colour.
overlay_drawn() {
  local rect
  rect=$(sed -n 's/^game client \([0-9]*\)x\([0-9]*\) at \(-\?[0-9]*\),\(-\?[0-9]*\);.*/\3 \4 \1 \2/p' "$work/overlay-check.out")
  [ -n "$rect" ] && [ -s "$work/xfb/Xvfb_screen0" ] || { echo 0; return; }
  python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_count.py" "$work/xfb/Xvfb_screen0" $rect 20 40 90 || echo 0
}
overlay_check() { DISPLAY="$overlay_display" WINEPREFIX="$overlay_prefix" wine_run 60 "$build/tools/overlay-probe/overlay-probe.exe" check; }
overlay_check >"$work/overlay-check.out" 2>&1 || true
check "before any line the X screen shows only the game over its client area" test "$(overlay_drawn)" = 0
# A subtitle makes the HUD draw and the overlay show itself over the game. A line lasts about five
# seconds and one look from the probe (a wine process of its own) can take longer, so the line is sent
# again every second for the whole check, from the background. The overlay follows the game window only
# once its loop has found it, which may come after the dashboard answers. The drawn pixels are read from
# the virtual display's screen file, as the X server holds them.
overlay_say() {
  curl -sS --noproxy '*' --max-time 10 -H 'Content-Type: application/json' \
    -d '{"speaker": "0000000000000000000000000000beef", "text": "The overlay draws this line over the game.", "voiced": false}' \
    "http://127.0.0.1:$overlay_port/api/v1/dialogue" >/dev/null 2>&1 || true
}
( for _ in $(seq 1 120); do overlay_say; sleep 1; done ) &
overlay_sayer=$!
overlay_until=$((SECONDS + 60))
overlay_pixels=0
# The overlay hides while anything but the game is in front, which a look of the probe may briefly be:
# a look counts once it finds the window shown over the game and the line drawn.
while :; do
  overlay_check >"$work/overlay-check.out" 2>&1 || true
  if grep -q "laid over the game" "$work/overlay-check.out"; then
    overlay_pixels=$(overlay_drawn)
    [ "$overlay_pixels" -gt 500 ] && grep -q ', shown' "$work/overlay-check.out" && break
  fi
  [ "$SECONDS" -ge "$overlay_until" ] && break
  sleep 1
done
cat "$work/overlay-check.out" 2>/dev/null || true
echo "pixels of the X screen over the game not in its colour: $overlay_pixels"
# The line's glyphs and shadow, not a box over the whole game: at least 500 pixels, well under half the area.
check "the overlay draws the line onto the X screen over the game" \
  test "$overlay_pixels" -gt 500 -a "$overlay_pixels" -lt 200000
check "CorvaneOverlay shows over the game window's client area" \
  bash -c "grep -q ', shown' '$work/overlay-check.out' && grep -q 'laid over the game' '$work/overlay-check.out'"
check "the overlay is layered, click-through, topmost and never activated" \
  grep -q "extended style 080800A8" "$work/overlay-check.out"
check "Corvane.exe keeps running while the overlay shows a line" kill -0 "$overlay_program"
check "the overlay reports no failure" \
  bash -c "! grep -qs \"overlay: couldn't\" '$overlay_dir/logs/Corvane.log'"
kill "$overlay_sayer" "$overlay_program" "$overlay_game" 2>/dev/null || true
stop_wineserver "$overlay_prefix"
[ -n "$overlay_xvfb" ] && kill "$overlay_xvfb" 2>/dev/null || true
