# Sourced by tests/windows/smoke: the system voice's PowerShell launch line and the Windows line process
# under wine (the command line and the protocol's first line), and one line of accented text spoken
# through the system voice to a stand-in helper (wine has no PowerShell).
probe="$build/tools/voice-launch-probe/voice-launch-probe.exe"
probe_status=0
wine_run 180 "$probe" >"$work/voice-launch.out" 2>&1 || probe_status=$?
check "the voice launch line reads back under wine" grep -q "^ok - the switches come in order" "$work/voice-launch.out"
check "the launch script is the System.Speech script" grep -q "^ok - the script loads System.Speech" "$work/voice-launch.out"
check "a line helper answers through the Windows pipes" grep -q "^ok - its first line arrives trimmed" "$work/voice-launch.out"
check "a line is spoken through the system voice from a folder that is not ASCII" grep -q "^ok - a line is spoken through the stand-in" "$work/voice-launch.out"
check "the voice helper hears accents and curly quotes whole" grep -q "^ok - the helper hears the accents and curly quotes whole" "$work/voice-launch.out"
check "every voice launch check passed" test "$probe_status" = 0
# The probe's own lines say which step went wrong.
[ "$probe_status" = 0 ] || sed 's/^/# voice-launch-probe: /' "$work/voice-launch.out"
