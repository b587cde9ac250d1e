# Sourced by tests/windows/smoke: a hidden child of the platform layer (what the program starts its
# speech servers with) gets its variable and its folder, and ends with the program that bound it to its
# kill-on-close job, whether that program ends normally or crashes.
probe="$build/tools/child-probe/child-probe.exe"
for how in exit crash; do
  mkdir -p "$work/child-$how"
  report=$(win_path "$work/child-$how/report.txt")
  extra=""
  [ "$how" = crash ] && extra=crash
  wine_run 60 "$probe" parent "$report" $extra >"$work/child-$how.out" 2>&1 || true  # "crash" ends it with a fault
  pid=$(tr -d '\r' <"$work/child-$how.out" | sed -n 's/^child \([0-9]*\).*/\1/p')
  check "a hidden child gets its variable ($how)" grep -q "^variable from-parent" "$work/child-$how/report.txt"
  check "a hidden child runs in its folder ($how)" grep -q "^folder .*child-$how" "$work/child-$how/report.txt"
  check "a child started hidden knows it ($how)" grep -q "^hidden yes" "$work/child-$how/report.txt"
  wine_run 60 "$probe" gone "${pid:-0}" >"$work/child-$how.gone" 2>&1 || true
  check "the child ends with the program that bound it ($how)" grep -q "^ended" "$work/child-$how.gone"
done
