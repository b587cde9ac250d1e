"""Corvane's Pocket TTS server: one model on the loopback address, answering only the program.

Written by Corvane into its pockettts folder at every start and run with the folder's own Python.
GET /health tells whether the model is loaded; POST /speak {"text", "voice"} answers a WAV. The voice is
a stock voice's name or the path of a WAV clip to clone. Every request carries the token the program
put into this server's environment.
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
MAX_VOICES = 64

health = {"ready": False, "error": "", "sample_rate": 0, "threads": 0, "cloning": False}
model = None
generation = threading.Lock()  # the engine's generation is not safe to run twice at once
voices = OrderedDict()  # voice text -> (signature, state), oldest first
voices_lock = threading.Lock()


def load(threads):
    global model
    try:
        import torch
        if threads > 0:
            torch.set_num_threads(threads)
        from pocket_tts import TTSModel
        loaded = TTSModel.load_model()
        model = loaded
        health.update(ready=True, sample_rate=int(loaded.sample_rate), threads=int(torch.get_num_threads()),
                      cloning=bool(getattr(loaded, "has_voice_cloning", True)))
        print("ready:", json.dumps(health), flush=True)
    except Exception as e:  # shown on the dashboard through the health route
        health["error"] = "%s: %s" % (type(e).__name__, e)
        traceback.print_exc()


def inside_refs(path):
    real = os.path.realpath(path)
    try:
        return os.path.commonpath([real, REFS]) == REFS
    except ValueError:  # another drive
        return False


def voice_state(voice):
    """The prepared voice, from the cache, the clip's companion file or the engine."""
    signature = None
    if os.path.isfile(voice):
        st = os.stat(voice)
        signature = (st.st_mtime_ns, st.st_size)
    with voices_lock:
        hit = voices.get(voice)
        if hit is not None and hit[0] == signature:
            voices.move_to_end(voice)
            return hit[1]
    state = None
    if signature is None:
        state = model.get_state_for_audio_prompt(voice)
    else:
        # Prepared forms are kept only beside the program's own clips, never beside another file.
        keep = inside_refs(voice)
        companion = os.path.splitext(voice)[0] + ".safetensors"
        if keep and os.path.isfile(companion) and os.stat(companion).st_mtime_ns >= signature[0]:
            try:
                state = model.get_state_for_audio_prompt(companion)
            except Exception:
                state = None
        if state is None:
            state = model.get_state_for_audio_prompt(voice)
            if keep:
                try:
                    import pocket_tts
                    pocket_tts.export_model_state(state, companion)
                except Exception:
                    pass
    with voices_lock:
        voices[voice] = (signature, state)
        voices.move_to_end(voice)
        while len(voices) > MAX_VOICES:
            voices.popitem(last=False)
    return state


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
        if not self.path.startswith("/speak"):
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
        voice = str(request.get("voice") or "").strip()
        if not text or not voice:
            return self.answer(400, {"error": "text and voice are needed"})
        try:
            started = time.time()
            with generation:
                state = voice_state(voice)
                audio = model.generate_audio(state, text)
            data = wav_bytes(audio, model.sample_rate)
            print("line: %d chars, %.2f s" % (len(text), time.time() - started), flush=True)
            self.answer(200, data, "audio/wav")
        except Exception as e:
            traceback.print_exc()
            self.answer(500, {"error": "%s: %s" % (type(e).__name__, e)})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8891)
    parser.add_argument("--threads", type=int, default=2)
    options = parser.parse_args()
    server = ThreadingHTTPServer((options.host, options.port), Handler)
    server.daemon_threads = True
    print("listening on %s:%d" % (options.host, options.port), flush=True)
    threading.Thread(target=load, args=(options.threads,), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
