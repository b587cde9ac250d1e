"""Speech for the stand-ins of the local engines: espeak-ng's voice as float samples or raw 16-bit bytes.

Installed beside the stub modules (torch, pocket_tts, qwen_tts) by the uv stand-in, and imported by the
piper stand-in from its own folder.
"""
import io
import json
import os
import subprocess
import wave


def espeak_wav(text, voice="en-us", pitch=50, speed=160):
    """The WAV bytes espeak-ng makes of the text (22,050 Hz mono 16-bit)."""
    return subprocess.run(["espeak-ng", "--stdout", "-v", voice, "-p", str(pitch), "-s", str(speed), text],
                          check=True, capture_output=True).stdout


def espeak_raw(text, voice="en-us", pitch=50):
    """The samples of espeak-ng's WAV as raw little-endian 16-bit bytes, and their rate."""
    with wave.open(io.BytesIO(espeak_wav(text, voice, pitch))) as w:
        return w.readframes(w.getnframes()), w.getframerate()


def espeak_samples(text, rate, voice="en-us", pitch=50):
    """Float samples in -1..1 at the given rate (linear interpolation from espeak-ng's own rate)."""
    import numpy as np
    raw, own = espeak_raw(text, voice, pitch)
    samples = np.frombuffer(raw, dtype="<i2").astype(np.float32) / 32768.0
    if own == rate or samples.size == 0:
        return samples
    count = int(samples.size * rate / own)
    return np.interp(np.arange(count) * (own / rate), np.arange(samples.size), samples).astype(np.float32)


def settings(folder="."):
    """The test's wishes for the stand-ins of this folder (standin.json), {} without one."""
    try:
        with open(os.path.join(folder, "standin.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def record(path, entry):
    """Appends one JSON line to a record file the test reads."""
    with open(path, "a") as f:
        f.write(json.dumps(entry) + "\n")
