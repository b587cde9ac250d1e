#!/usr/bin/python3
"""Builds the fixtures of the local engine tests from the stand-ins beside this script, at test time:

  fixtures.py uv-zip OUT [--nested]      the uv stand-in and its stubs (--nested: in a folder of its own)
  fixtures.py whisper-zip OUT            a whisper.cpp release: Release/whisper-server and its helpers
  fixtures.py piper-zip OUT              a Piper release: piper/piper and its helpers
  fixtures.py voice FOLDER NAME [SPEAKER ...]   a Piper voice (a 1.1 MB model and its settings)
  fixtures.py model FILE MB              a model file of that many MiB
"""
import json
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def add(archive, source, name, executable=False):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.create_system = 3  # made on Unix, so that the modes below count
    info.external_attr = ((0o100755 if executable else 0o100644) & 0xFFFF) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    with open(source, "rb") as f:
        archive.writestr(info, f.read())


def add_stubs(archive, prefix):
    for root, _, files in os.walk(os.path.join(HERE, "stubs")):
        for file in sorted(files):
            if file.endswith(".pyc"):
                continue
            path = os.path.join(root, file)
            add(archive, path, prefix + os.path.relpath(path, HERE))


def main(args):
    kind = args[0]
    if kind == "uv-zip":
        prefix = "uv-x86_64-standin/" if "--nested" in args else ""
        with zipfile.ZipFile(args[1], "w") as z:
            add(z, os.path.join(HERE, "uv"), prefix + "uv", executable=True)
            add_stubs(z, prefix)
    elif kind == "whisper-zip":
        with zipfile.ZipFile(args[1], "w") as z:
            add(z, os.path.join(HERE, "whisper-server"), "Release/whisper-server", executable=True)
            add(z, os.path.join(HERE, "fixtures.py"), "Release/ggml-base.txt")
            add_stubs(z, "Release/")
    elif kind == "piper-zip":
        with zipfile.ZipFile(args[1], "w") as z:
            add(z, os.path.join(HERE, "piper"), "piper/piper", executable=True)
            add_stubs(z, "piper/")
    elif kind == "voice":
        folder, name, speakers = args[1], args[2], args[3:]
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".onnx"), "wb") as f:
            f.write(b"\0" * (1100 * 1024))
        config = {"audio": {"sample_rate": 22050}, "num_speakers": max(1, len(speakers)),
                  "speaker_id_map": {s: i for i, s in enumerate(speakers)}}
        with open(os.path.join(folder, name + ".onnx.json"), "w") as f:
            json.dump(config, f)
    elif kind == "model":
        with open(args[1], "wb") as f:
            f.write(b"\0" * (int(args[2]) << 20))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
