# Sourced by tests/windows/smoke: the template renderer under wine (number texts come from the
# runtime's float formatting, so they are checked here too).
render="$build/tools/template-render/template-render.exe"
mkdir -p "$work/templates"
printf '{%% for x in items %%}\n{{ loop.index }}:{{ x }} \n{%% endfor %%}{{ 3 / 1 }} {{ 0.1 + 0.2 }} {{ -7 // 2 }} {{ [1.5, "<"] }}|{%% include "sub" %%}|{{ nope() }}' \
  >"$work/templates/main.txt"
printf 'sub {{ items[-1] }}' >"$work/templates/sub.txt"
printf '{"items": ["a", "b"]}' >"$work/templates/vars.json"
render_status=0
(cd "$work/templates" && wine_run 60 "$render" main.txt vars.json >"$work/render.out" 2>"$work/render.err") || render_status=$?
check "template-render prints the partial output" \
  test "$(tr -d '\r' <"$work/render.out")" = "$(printf '1:a \n2:b \n3.0 0.30000000000000004 -4 [1.5,"\\u003c"]|sub b|')"
check "template-render reports the error and fails" \
  sh -c "test $render_status = 1 && grep -q 'main.txt: unknown function or decorator \"nope\"' '$work/render.err'"
# The string and utility functions as filters and methods, with Unicode case mapping from our own tables.
printf '{{ name|upper }} {{ "a-b".replace("-", "+") }} {{ [3, 1, 2]|sort }} {{ length("h\xc3\xa9") }} {{ 2.5|round }}' \
  >"$work/templates/functions.txt"
printf '{"name": "zo\xc3\xab"}' >"$work/templates/functions.json"
(cd "$work/templates" && wine_run 60 "$render" functions.txt functions.json >"$work/functions.out" 2>&1) || true
check "template-render calls the string and utility functions" \
  test "$(tr -d '\r' <"$work/functions.out")" = "$(printf 'ZO\xc3\x8b a+b [1,2,3] 2 3')"
# The catalogue's clock functions at a fixed time, and person functions with nobody around.
printf '{{ short_time() }} {{ currentTime() }} {{ gameTimeJson().dayOfWeek }} {{ decnpc("x").name }} {{ is_in_group("player", "") }}' \
  >"$work/templates/clock.txt"
(cd "$work/templates" && wine_run 60 "$render" --time 2026-06-14T21:41 clock.txt >"$work/clock.out" 2>&1) || true
check "template-render answers the clock functions for a fixed time" \
  test "$(tr -d '\r' <"$work/clock.out")" = "9:41 PM 21:41 Sunday someone true"
# The first instance installed the default prompt files and their mirror into its folder.
check "the default prompt files are installed" wait_for 30 test -s "$dir_unix/prompts/dialogue_system.prompt"
check "every default prompt has its file" \
  test "$(find "$dir_unix/prompts" -name '*.prompt' -not -path '*/_defaults/*' | wc -l)" = 37
check "the defaults' mirror is written" test -s "$dir_unix/prompts/_defaults/submodules/voice.prompt"
check "a prompt file ends with one line feed" \
  test "$(tail -c 2 "$dir_unix/prompts/setting.prompt" | od -An -c | tr -d ' ')" = '.\n'
