# The game-audio capture under wine: without the game's process id the harvester's start fails at once
# with its message; once a hello brings one, the start answers with one of the capture's errors or a
# running capture within the check after, and the program lives on. Sourced by tests/windows/smoke.
check "the capture's start fails at once without the game's process id" \
  wait_for 30 grep -q "voice harvester: the game's process id isn't known yet (start the game with Corvane installed)" "$dir_unix/logs/Corvane.log"
audio_standin="$build/tools/plugin-standin/plugin-standin.exe"
printf 'connect 30\nhello pid=4242\nwait 500\ndisconnect\n' >"$work/game_audio.txt"
wine_run 60 "$audio_standin" - <"$work/game_audio.txt" >"$work/game_audio.out" 2>&1
capture_answer="voice harvester: (recording the game's audio only \(process 4242|recording only the game's audio needs Windows 10 version 2004 or newer|ActivateAudioInterfaceAsync \(game audio only\) failed|Windows didn't open the game's audio stream|activating the game's audio stream failed|IAudioClient.Initialize \(game audio\) failed|GetService\(IAudioCaptureClient\) failed|IAudioClient.Start failed)"
check "with a process id the capture answers with an error or runs" wait_for 30 grep -Eq "$capture_answer" "$dir_unix/logs/Corvane.log"
grep -E "voice harvester: " "$dir_unix/logs/Corvane.log" | tail -1 | sed 's/^/# /'
check "Corvane.exe keeps running after the capture's start" kill -0 "$first"
