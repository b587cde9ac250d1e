"""A stand-in for Qwen3-TTS that speaks with espeak-ng and records every clone prompt and line in
standin-qwen.jsonl (the reference clip and whether a transcript came with it).
"""
import standin_espeak


def _record(entry):
    standin_espeak.record("standin-qwen.jsonl", entry)


class Qwen3TTSModel:
    def __init__(self, model_id, device, dtype):
        self.model_id, self.device, self.dtype = model_id, device, dtype

    @classmethod
    def from_pretrained(cls, model_id, device_map="cuda:0", dtype=None, **extra):
        _record({"loaded": model_id, "device": device_map, "dtype": str(dtype), "extra": sorted(extra)})
        return cls(model_id, device_map, dtype)

    def create_voice_clone_prompt(self, ref_audio, ref_text=None, x_vector_only_mode=False):
        _record({"prompt": ref_audio, "ref_text": ref_text, "x_vector_only": x_vector_only_mode})
        return {"clip": ref_audio, "text": ref_text}

    def generate_voice_clone(self, text, language, voice_clone_prompt):
        _record({"line": text, "language": language, "prompt": voice_clone_prompt})
        return [standin_espeak.espeak_samples(text, 24000, "en-us+m2", 45)], 24000
