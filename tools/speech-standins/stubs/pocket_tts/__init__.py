"""A stand-in for Pocket TTS that speaks with espeak-ng: its 21 stock voices are espeak-ng voices, men
low and women high, and a clone speaks in a voice chosen by its clip's name.

standin.json in the working folder: "crash": true ends the process as the model loads; "cloning": false
loads the model without cloning. Every prepared voice and line is recorded in standin-pocket.jsonl.
"""
import json
import os

import standin_espeak

FEMALE = {"alba", "anna", "azelma", "caro_davy", "cosette", "eponine", "eve", "fantine", "jane", "mary", "vera"}
MALE = {"bill_boerst", "charles", "george", "javert", "jean", "marius", "michael", "paul", "peter_yearsley",
        "stuart_bell"}


def _voice(name):
    if name in FEMALE:
        return "en-us+f3", 70 + sorted(FEMALE).index(name)
    return "en-us+m3", 20 + sorted(MALE).index(name)


def _record(entry):
    standin_espeak.record("standin-pocket.jsonl", entry)


class TTSModel:
    sample_rate = 24000

    def __init__(self):
        self.has_voice_cloning = bool(standin_espeak.settings().get("cloning", True))

    @classmethod
    def load_model(cls):
        _record({"load": os.getpid()})
        if standin_espeak.settings().get("crash"):
            print("stand-in: the model crashed while loading", flush=True)
            os._exit(3)
        return cls()

    def get_state_for_audio_prompt(self, voice):
        voice = str(voice)
        if voice.endswith(".safetensors"):
            with open(voice) as f:
                state = json.load(f)
            _record({"prepared": voice, "from": "companion"})
            return state
        if os.path.isfile(voice):
            state = {"clone": voice}
        elif voice in FEMALE or voice in MALE:
            state = {"stock": voice}
        else:
            raise ValueError("unknown voice %s" % voice)
        _record({"prepared": voice, "from": "engine"})
        return state

    def generate_audio(self, state, text):
        if "stock" in state:
            variant, pitch = _voice(state["stock"])
        else:
            variant, pitch = "en-us+m1", 40
        _record({"line": text, "state": state})
        return standin_espeak.espeak_samples(text, self.sample_rate, variant, pitch)


def export_model_state(state, path):
    with open(path, "w") as f:
        json.dump(state, f)
