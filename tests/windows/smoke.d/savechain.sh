# The save chain of the running first instance: its folder, portraits and chain.json appear at start.
check "the default save chain is loaded" wait_for 30 grep -qs 'save chain "default": ' "$dir_unix/logs/Corvane.log"
check "the chain folder has chain.json" test -s "$dir_unix/saves/default/chain.json"
check "chain.json starts counting at 1" grep -q '"next": 1' "$dir_unix/saves/default/chain.json"
check "the chain folder has portraits" test -d "$dir_unix/saves/default/portraits"
