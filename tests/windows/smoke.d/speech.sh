# Speech under wine: the player task starts, looks for the default wave output and says what it found;
# without a device the program goes on, its lines timed without sound. Sourced by tests/windows/smoke.
check "the speech player reports its audio output" \
  wait_for 30 grep -Eq "audio: (playing through Windows wave mapper|no output device \(waveOutOpen failed \(no audio device\?\)\): lines are shown and timed without sound)" "$dir_unix/logs/Corvane.log"
if grep -q "audio: no output device" "$dir_unix/logs/Corvane.log"; then
  echo "# no wave output under this wine: the no-device path ran"
fi
check "Corvane.exe keeps running after the audio check" kill -0 "$first"
