# The program runs without the game data files: the first instance's folder has none.
check "runs without game data and says so" wait_for 30 grep -qF 'runtime game data: none (no gamedata\runtime folder with streets.tsv)' "$dir_unix/logs/Corvane.log"
