#!/usr/bin/env python3
"""The roleplay text rules written once more with Python's re, to hold the program's own to them.

    roleplay_reference.py IN.json OUT.json

IN holds a list of texts; OUT gets, per text, [normalized, spoken, roleplay_only].
White space is the set the program folds (ASCII white space, U+0085, U+00A0 and the Unicode space
separators); the patterns' \\s is RE2's [\\t\\n\\f\\r ].
"""
import json
import re
import sys

SPACES = set("\t\n\v\f\r \u0085\u00a0\u1680\u2028\u2029\u202f\u205f\u3000") | {chr(c) for c in range(0x2000, 0x200B)}
S = "[\\t\\n\\f\\r ]"
STAR_RUN = re.compile(r"\*{2,}")
EMPTY_PAIR = re.compile(r"\*" + S + r"*\*")
PADDED_PAIR = re.compile(r"\*" + S + r"*([^*]*?)" + S + r"*\*")
ROLEPLAY_RUN = re.compile(r"\*[^*]{1,240}\*")


def fold(text):
    words, word = [], ""
    for c in text:
        if c in SPACES:
            if word:
                words.append(word)
            word = ""
        else:
            word += c
    if word:
        words.append(word)
    return " ".join(words)


def normalize(text):
    if "*" not in text:
        return text
    text = STAR_RUN.sub("*", text)
    text = EMPTY_PAIR.sub(" ", text)
    if text.count("*") % 2 == 1:
        at = text.rindex("*")
        text = text[:at] + text[at + 1:]
    text = PADDED_PAIR.sub(lambda m: "*" + m.group(1) + "*", text)
    return fold(text)


def spoken(text):
    return fold(ROLEPLAY_RUN.sub(" ", normalize(text)).replace("*", ""))


def roleplay_only(text):
    if "*" not in text:
        return False
    return fold(ROLEPLAY_RUN.sub("", text).strip(" .,!?-")) == ""


def main():
    texts = json.load(open(sys.argv[1], encoding="utf-8"))
    out = [[normalize(t), spoken(t), roleplay_only(t)] for t in texts]
    json.dump(out, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)


main()
