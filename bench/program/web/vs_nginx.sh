#!/usr/bin/env bash
# Our dashboard server next to nginx (Debian's nginx-light, two workers) serving the same body, measured
# by the same loopback load generator (Debian's wrk, else http_load_bench) at 1, 8 and 32 keep-alive
# connections, the two servers in turn in every round.
#   bench/program/web/vs_nginx.sh [build folder]     (default build/linux)
# Our side is the real program on a private folder, asked for each route of CORVANE_LOAD_ROUTES (the
# mod API's about reply, the dashboard page and the calls' summary); nginx serves each reply's bytes
# from a file at the same path, with the same content type.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build/linux}
bench=$build/bench/program/web/http_load_bench
program=$build/program/Corvane
command -v nginx >/dev/null || { echo "nginx is missing: scripts/deps installs nginx-light" >&2; exit 1; }
[ -x "$bench" ] && [ -x "$program" ] || { echo "build first: $bench and $program" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export CORVANE_RUNTIME_DIR="$work/runtime"
mkdir -p "$CORVANE_RUNTIME_DIR" "$work/prog"
"$program" --dir "$work/prog" >"$work/program.out" 2>&1 &
pids+=($!)
port=
for _ in $(seq 1 200); do
  port=$(grep -o 'dashboard: http://localhost:[0-9]*' "$work/prog/logs/Corvane.log" 2>/dev/null | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the program did not start its dashboard" >&2; exit 1; }

# The same bytes, from a file at the same path; workers may run as another user, so all is readable.
routes=(${CORVANE_LOAD_ROUTES:-/api/v1 / /api/calls/summary})
mkdir -p "$work/www"
locations=
for i in "${!routes[@]}"; do
  type=$(curl -sS --noproxy '*' -o "$work/www/r$i" -w '%{content_type}' "http://127.0.0.1:$port${routes[$i]}")
  chmod 644 "$work/www/r$i"
  locations+="    location = ${routes[$i]} { default_type \"$type\"; root $work/www; try_files /r$i =404; }"$'\n'
done
chmod 755 "$work" "$work/www"
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port;
$locations  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
for _ in $(seq 1 100); do
  curl -sS --noproxy '*' -o /dev/null "http://127.0.0.1:$nginx_port${routes[0]}" 2>/dev/null && break
  sleep 0.1
done
for i in "${!routes[@]}"; do
  cmp -s <(curl -sS --noproxy '*' "http://127.0.0.1:$nginx_port${routes[$i]}") "$work/www/r$i" ||
    { echo "nginx does not serve the body of ${routes[$i]}" >&2; cat "$work/nginx/error.log" >&2; exit 1; }
done

# wrk (Debian's wrk) when it is installed, else our own load generator; both keep connections alive.
# The machine's other load swings the rate by a sixth within seconds, so each round is side by side in
# short slices, ours, nginx, nginx, ours, CORVANE_LOAD_SLICES times (2) of CORVANE_LOAD_SECONDS (1) each,
# and compares what each server did over all its slices: a burst of other load falls on both alike.
# CORVANE_LOAD_CONNECTIONS lists the connection counts (1 8 32).
seconds=${CORVANE_LOAD_SECONDS:-1}
slices=${CORVANE_LOAD_SLICES:-2}
measureOwn() {  # measureOwn <name> <url> : every connection count of http_load_bench
  CORVANE_LOAD_URL=$2 "$bench" --benchmark_filter=LoadTarget --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="$1" '/^"LoadTarget/ {
      split($1, parts, "[:/]"); n = parts[3]
      for (i = 1; i <= NF; i++) if (header[i] != "") value[header[i]] = $i
      printf "%-8s %3d connections  %9.0f req/s  p50 %6d us  p99 %6d us  errors %d\n", name, n, value["req_per_s"], value["p50_us"], value["p99_us"], value["errors"]
    }
    /^name,/ { for (i = 1; i <= NF; i++) { header[i] = $i; gsub(/"/, "", header[i]) } }'
}
# sliceWrk <url> <connections>: "requests seconds p50 p99 errors" of one slice, latencies in microseconds
sliceWrk() {
  local threads=$(( $2 < 4 ? $2 : 4 ))
  wrk -t"$threads" -c"$2" -d"${seconds}s" --latency "$1" 2>&1 |
    awk 'function us(t) { if (t ~ /us$/) return t + 0; if (t ~ /ms$/) return (t + 0) * 1000; return (t + 0) * 1e6 }
      / requests in / { requests = $1; time = $4; sub(/s,$/, "", time) } / 50%/ { p50 = us($2) } / 99%/ { p99 = us($2) }
      /Non-2xx|Socket errors/ { errors = 1 }
      END { printf "%d %s %d %d %d\n", requests, time, p50, p99, errors + 0 }'
}
# roundWrk <our url> <nginx url> <connections>: one round of slices, then each server's rate over them
roundWrk() {
  local order=() side
  for _ in $(seq 1 "$slices"); do order+=(corvane nginx nginx corvane); done
  for side in "${order[@]}"; do
    if [ "$side" = corvane ]; then echo "corvane $(sliceWrk "$1" "$3")"; else echo "nginx $(sliceWrk "$2" "$3")"; fi
  done | awk -v n="$3" '{ requests[$1] += $2; time[$1] += $3; if ($4 > p50[$1]) p50[$1] = $4; if ($5 > p99[$1]) p99[$1] = $5; errors[$1] += $6 }
    END {
      for (s = 0; s < 2; s++) {
        side = s == 0 ? "corvane" : "nginx"; rate[side] = requests[side] / time[side]
        printf "%-8s %3d connections  %9.0f req/s  p50 %5d us  p99 %5d us (worst slice)%s\n", side, n, rate[side], p50[side], p99[side], errors[side] ? "  ERRORS" : ""
      }
      printf "         %3d connections  ours / nginx %.2f\n", n, rate["corvane"] / rate["nginx"]
    }'
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!routes[@]}"; do
  route=${routes[$i]}
  echo "GET $route: $(wc -c <"$work/www/r$i") bytes"
  if command -v wrk >/dev/null; then
    for round in $(seq 1 "${CORVANE_LOAD_RUNS:-3}"); do
      echo "round $round (wrk, $slices x ours, nginx, nginx, ours, ${seconds} s each):"
      for n in ${CORVANE_LOAD_CONNECTIONS:-1 8 32}; do roundWrk "http://127.0.0.1:$port$route" "http://127.0.0.1:$nginx_port$route" "$n"; done
    done
  else
    measureOwn corvane "http://127.0.0.1:$port$route"
    measureOwn nginx "http://127.0.0.1:$nginx_port$route"
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
