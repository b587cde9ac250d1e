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
set +e
timeout 120 "$wine" "$standin" - <"$work/deep.txt" >"$work/deep.out" 2>&1
deep_status=$?
set -e
check "a line nested 100,000 deep is skipped and the link goes on" test "$deep_status" = 0
[ "$deep_status" = 0 ] || tail -5 "$work/deep.out"
check "Corvane.exe is still running after it" kill -0 "$first"
check "the hello after it is handled" wait_for 10 test "$(grep -c "game connected: " "$dir_unix/logs/Corvane.log")" -gt "$connected_before"
