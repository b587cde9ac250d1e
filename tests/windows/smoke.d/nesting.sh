# Outside input nested far deeper than the limit, under wine, whose threads have small stacks: a line of
# 100,000 nested arrays is skipped and Corvane.exe goes on. Sourced by tests/windows/smoke.
opened=$(head -c 100000 /dev/zero | tr '\0' '[')
closed=$(head -c 100000 /dev/zero | tr '\0' ']')
{
  echo "connect 60"
  echo "send {\"t\":\"vev\",\"from\":\"x\",\"name\":\"n\",\"args\":[$opened$closed]}"
  echo "hello pid=0"
  echo "expect KEYS within 20000"
  echo "disconnect"
} >"$work/deep.txt"
connected_before=$(grep -c "game connected: " "$dir_unix/logs/Corvane.log" || true)
deep_status=0
wine_run 120 "$standin" - <"$work/deep.txt" >"$work/deep.out" 2>&1 || deep_status=$?
check "a line nested 100,000 deep is skipped and the link goes on" test "$deep_status" = 0
[ "$deep_status" = 0 ] || tail -5 "$work/deep.out"
check "Corvane.exe is still running after it" kill -0 "$first"
connections() { grep -c "game connected: " "$dir_unix/logs/Corvane.log"; }
connections_grew() { [ "$(connections)" -gt "$connected_before" ]; }
check "the hello after it is handled" wait_for 10 connections_grew
