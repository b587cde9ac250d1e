"""Reads every .yaml file of a folder with PyYAML's safe_load and prints one JSON object: file name ->
the value in a typed form ({"error": text} when PyYAML refuses the file). Typed form: null, true and
false as they are; integers as "i:<digits>"; floats as "f:<the 64 bits as an integer>"; strings as
"s:<text>"; lists and maps in kind; anything else as "other:<repr>"."""
import json
import os
import struct
import sys

import yaml


def typed(v):
    if v is None or isinstance(v, bool):
        return v
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "f:%d" % struct.unpack("<q", struct.pack("<d", v))[0]
    if isinstance(v, str):
        return "s:" + v
    if isinstance(v, list):
        return [typed(e) for e in v]
    if isinstance(v, dict):
        return {str(k): typed(e) for k, e in v.items()}
    return "other:" + repr(v)


def main():
    folder = sys.argv[1]
    out = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".yaml"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            text = f.read().decode("utf-8")
        try:
            out[name] = typed(yaml.safe_load(text))
        except yaml.YAMLError as e:
            out[name] = {"error": str(e).splitlines()[0]}
    json.dump(out, sys.stdout)


main()
