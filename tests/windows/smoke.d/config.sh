# The configuration file and the session logs of the first instance.
check "config.json is written at start" wait_for 30 test -s "$dir_unix/config.json"
check "config.json.bak is written beside it" test -s "$dir_unix/config.json.bak"
check "config.json holds the defaults" grep -q '"config_version": "2.1.26"' "$dir_unix/config.json"
check "the session logs are opened in Documents" wait_for 30 grep -q 'session logs: .*Documents.*Corvane-logs.session-' "$dir_unix/logs/Corvane.log"
