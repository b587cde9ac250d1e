# Shared by the Game Master's shell checks (sourced after program_check.sh): the configuration with the Game
# Master on and its chat and meta roles on the model test server, the program started on it, the dashboard's
# feed recorded and the plug-in stand-in playing snapshots into the pipe, and a look into the feed.

# writeGameMasterConfig <JSON members>: after startModelServer, the Game Master on, each of its parts as the
# members say (for example "self_talk": true, "gm_followers": false).
writeGameMasterConfig() {
  cat >"$prog/config.json" <<JSON
{"ai_on": true, "player_name": "Jason", "use_decisions": false, "speaker_follow_ups": 0, "auto_bios": false,
 "config_version": "2.1.26", "port": $((20000 + RANDOM % 20000)), "quick_bios": false, "game_master": true,
 $1,
 "providers": [{"id": "local", "name": "Local", "base_url": "http://127.0.0.1:$mport/v1", "api_key": "sk-e2e-0123456789",
                "need_key": true, "chat": true}],
 "roles": {"default": {"provider": "local", "models": [{"name": "e2e-model"}]},
           "meta": {"provider": "local", "models": [{"name": "meta-model"}]}}}
JSON
}

# playSnapshots <program> <plug-in stand-in> <snapshots file>: the program on its folder, the feed recorded
# into $work/feed, the stand-in playing the snapshots every 250 ms; returns once the game plays.
playSnapshots() {
  "$1" --dir "$prog" >"$work/out" 2>&1 &
  pids+=($!)
  dashboardPort "$prog" || fail "the log names no dashboard port"
  curl -sN --noproxy '*' --max-time 140 "$base/api/stream" >"$work/feed" 2>/dev/null &
  pids+=($!)
  printf 'connect 60\nhello pid=0\nplay %s every 250\n' "$3" >"$work/script"
  "$2" "$work/script" >"$work/standin.out" 2>&1 &
  pids+=($!)
  waitFor 300 grep -qs 'game state: not running -> playing' "$prog/logs/Corvane.log" || fail "the game never played"
}

spoke() {  # spoke <speaker id> <target id> <text>: the feed has that line said by that person to that one
  grep -q "\"speaker_id\":\"$1\",[^}]*\"target_id\":\"$2\",[^}]*\"text\":\"$3\"" "$work/feed"
}
