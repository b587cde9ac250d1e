# Users' regular expressions under wine (the trigger files of smoke.d/triggers, put in place before the
# program started): the shapes that overflowed the stack of the backtracking matcher or ran for minutes
# now run on the program's own linear engine. Sourced by tests/windows/smoke.
regex_session_win=$(grep -o 'session logs: .*' "$dir_unix/logs/Corvane.log" | head -1 | tr -d '\r' | sed 's/^session logs: //; s/\.\*$//')
regex_session=$(unix_path "$regex_session_win.log")
regex_port=$(grep -o 'dashboard: http://localhost:[0-9]*' "$dir_unix/logs/Corvane.log" 2>/dev/null | grep -o '[0-9]*$' | head -n 1)
if [ -n "$regex_port" ]; then
  long_line="a$(head -c 199998 /dev/zero | tr '\0' 'x')b"
  printf '{"text":"%s"}' "$long_line" >"$work/regex-long.json"
  printf '{"text":"%s"}' "$(head -c 200 /dev/zero | tr '\0' 'x')" >"$work/regex-stars.json"
  for body in regex-long regex-stars; do
    curl -sS --noproxy '*' --max-time 30 -H 'Content-Type: application/json' --data-binary "@$work/$body.json" \
      "http://127.0.0.1:$regex_port/api/v1/dialogue/player" >"$work/$body.out" 2>&1 || true
  done
  check "a 200,000-character player line is taken" grep -q '"ok":true' "$work/regex-long.out"
  check "a.*b on a 200,000-character player line fires its trigger" wait_for 60 grep -qF \
    "smoke_regex_dot_star on dialogue_player → short_lived_event: a.*b matched the long line" "$regex_session"
  check "x*x*x*x*x*y on 200 characters is tried to its end" wait_for 60 grep -qF \
    "smoke_regex_stars on dialogue_player → short_lived_event: x*x*x*x*x*y was tried on 200 characters" "$regex_session"
  check "Corvane.exe still runs after both" kill -0 "$first"
  curl -sS --noproxy '*' --max-time 20 "http://127.0.0.1:$regex_port/api/v1" >"$work/regex-after.json" 2>&1 || true
  check "and still answers" grep -q '"name":"Corvane API"' "$work/regex-after.json"
else
  check "the dashboard's address is known for the regex checks" false
fi
