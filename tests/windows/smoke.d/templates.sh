# Sourced by tests/windows/smoke: the template renderer under wine (number texts come from the
# runtime's float formatting, so they are checked here too).
render="$build/tools/template-render/template-render.exe"
mkdir -p "$work/templates"
printf '{%% for x in items %%}\n{{ loop.index }}:{{ x }} \n{%% endfor %%}{{ 3 / 1 }} {{ 0.1 + 0.2 }} {{ -7 // 2 }} {{ [1.5, "<"] }}|{%% include "sub" %%}|{{ nope() }}' \
  >"$work/templates/main.txt"
printf 'sub {{ items[-1] }}' >"$work/templates/sub.txt"
printf '{"items": ["a", "b"]}' >"$work/templates/vars.json"
set +e
(cd "$work/templates" && timeout 60 "$wine" "$render" main.txt vars.json >"$work/render.out" 2>"$work/render.err")
render_status=$?
set -e
check "template-render prints the partial output" \
  test "$(tr -d '\r' <"$work/render.out")" = "$(printf '1:a \n2:b \n3.0 0.30000000000000004 -4 [1.5,"\\u003c"]|sub b|')"
check "template-render reports the error and fails" \
  sh -c "test $render_status = 1 && grep -q 'main.txt: unknown function or decorator \"nope\"' '$work/render.err'"
