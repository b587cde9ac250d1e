"""Corvane's Qwen3-TTS server: one model on the loopback address, answering only the program.

Written by Corvane into its qwen3tts folder at every start and run with the folder's own Python.
GET /health tells whether the model is loaded; POST /clone {"text", "ref_audio", "ref_text", "language",
"key"} answers a WAV of the text in the voice of the reference clip, which must be one of the program's
clips in the refs folder. Every request carries the token the program put into this server's
environment.
"""
import argparse
import hmac
import io
import json
import os
import threading
import time
import traceback
import wave
from collections import OrderedDict
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TOKEN = os.environ.get("CORVANE_SERVER_TOKEN", "")
HERE = os.path.dirname(os.path.abspath(__file__))
REFS = os.path.realpath(os.path.join(HERE, "refs"))
MAX_BODY = 1 << 20
MAX_PROMPTS = 96

health = {"ready": False, "error": "", "model": "", "device": "", "dtype": ""}
model = None
generation = threading.Lock()  # one GPU: one line at a time
prompts = OrderedDict()  # key -> (signature, prompt), oldest first


def load(model_id, device):
    global model
    try:
        import torch
        if device.startswith("cuda") and not torch.cuda.is_available():
            raise RuntimeError("PyTorch can't see a CUDA GPU (a CPU-only PyTorch, or no NVIDIA driver)")
        dtype = torch.float16
        if device.startswith("cuda") and torch.cuda.is_bf16_supported():
            dtype = torch.bfloat16
        extra = {}
        try:
            import flash_attn  # noqa: F401
            extra["attn_implementation"] = "flash_attention_2"
        except ImportError:
            pass
        from qwen_tts import Qwen3TTSModel
        model = Qwen3TTSModel.from_pretrained(model_id, device_map=device, dtype=dtype, **extra)
        kind = str(dtype).replace("torch.", "")
        health.update(ready=True, model=model_id, device=device, dtype=kind)
        print("ready:", model_id, device, kind, flush=True)
    except Exception as e:  # shown on the dashboard through the health route
        health["error"] = "%s: %s" % (type(e).__name__, e)
        traceback.print_exc()


def clone_prompt(key, clip, transcript):
    """The clone prompt of a reference key, made again when its clip or transcript changed."""
    signature = (clip, os.stat(clip).st_mtime_ns, transcript)
    hit = prompts.get(key)
    if hit is not None and hit[0] == signature:
        prompts.move_to_end(key)
        return hit[1]
    # Without a transcript the engine clones from the speaker embedding alone.
    prompt = model.create_voice_clone_prompt(ref_audio=clip, ref_text=transcript or None,
                                             x_vector_only_mode=not transcript)
    prompts[key] = (signature, prompt)
    prompts.move_to_end(key)
    while len(prompts) > MAX_PROMPTS:
        prompts.popitem(last=False)
    return prompt


def wav_bytes(audio, rate):
    import numpy as np
    if hasattr(audio, "detach"):
        audio = audio.detach().cpu().float().numpy()
    samples = np.asarray(audio, dtype=np.float32)
    if samples.ndim > 1:
        samples = samples[0]
    pcm = (np.clip(samples, -1.0, 1.0) * 32767).astype("<i2")
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(int(rate))
        w.writeframes(pcm.tobytes())
    return out.getvalue()


def one_of_ours(path):
    if not path or not os.path.isfile(path):
        return False
    real = os.path.realpath(path)
    try:
        return os.path.commonpath([real, REFS]) == REFS
    except ValueError:  # another drive
        return False


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def allowed(self):
        if TOKEN and not hmac.compare_digest(self.headers.get("X-Corvane-Token", ""), TOKEN):
            self.answer(403, {"error": "forbidden"})
            return False
        return True

    def do_GET(self):
        if not self.allowed():
            return
        if self.path.startswith("/health"):
            return self.answer(200, health)
        self.answer(404, {"error": "not found"})

    def do_POST(self):
        if not self.allowed():
            return
        if not self.path.startswith("/clone"):
            return self.answer(404, {"error": "not found"})
        if not health["ready"]:
            return self.answer(503, {"error": health["error"] or "the model is still loading"})
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            return self.answer(413, {"error": "the request is too large"})
        try:
            request = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return self.answer(400, {"error": "the request isn't JSON"})
        if not isinstance(request, dict):
            request = {}
        text = str(request.get("text") or "").strip()
        clip = str(request.get("ref_audio") or "")
        if not text or not one_of_ours(clip):
            return self.answer(400, {"error": "text and an existing ref_audio file are needed"})
        language = str(request.get("language") or "English")
        transcript = str(request.get("ref_text") or "").strip()
        key = str(request.get("key") or "") or clip
        try:
            started = time.time()
            with generation:
                prompt = clone_prompt(key, clip, transcript)
                waves, rate = model.generate_voice_clone(text=text, language=language, voice_clone_prompt=prompt)
            data = wav_bytes(waves[0], rate)
            print("line: %d chars, %.2f s" % (len(text), time.time() - started), flush=True)
            self.answer(200, data, "audio/wav")
        except Exception as e:
            traceback.print_exc()
            self.answer(500, {"error": "%s: %s" % (type(e).__name__, e)})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8890)
    parser.add_argument("--model", default="Qwen/Qwen3-TTS-12Hz-0.6B-Base")
    parser.add_argument("--device", default="cuda:0")
    options = parser.parse_args()
    server = ThreadingHTTPServer((options.host, options.port), Handler)
    server.daemon_threads = True
    print("listening on %s:%d" % (options.host, options.port), flush=True)
    threading.Thread(target=load, args=(options.model, options.device), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
