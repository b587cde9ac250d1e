#!/usr/bin/env python3
"""Checks the tables of fixtures/spoken_cases.json with Python's re and the patterns the action road
matches by (RE2 syntax, ASCII classes): every expected answer is what those patterns give.

  patterns_check.py <spoken_cases.json>
"""
import json
import re
import sys

A = re.ASCII
ACTION = re.compile(r"(?mi)^\s*[*_`]*ACTION[*_`]*:[*_`]*\s*`?([A-Za-z_]+)`?[*_`]*(?:\s+PARAMS:\s*(\{.*\}))?\s*$", A)
ASIDE = re.compile(r"\([^)]{1,60}\)|\[[^\]]{1,40}\]")
WORDS = r"(5g|conspirac\w*|chemtrail\w*|reptilian\w*|microchip\w*|illuminati|lizard people|flat earth|new world order|" \
        r"deep state|false flag|sheeple|wake up people|they don'?t want you to know|" \
        r"the matrix|simulation theory|qanon)"
CONSPIRACY = re.compile(r"(?i)\b" + WORDS + r"\b", A)
NUMBER = re.compile(r"(?i)\b(numbers?|digits|phone|cell|contact|text me|text you|hit me up|call me|call you|hmu|"
                    r"reach you|reach me|whatsapp|insta|snap)\b", A)
PLANS = re.compile(r"(?i)\b(meet up|meet you|meet me|link up|hang out|get together|tomorrow|tonight|this weekend|"
                   r"next week|later today|some time|sometime|grab (a )?(drink|food|coffee|dinner|lunch|bite)|dinner|"
                   r"drinks|date|plans?)\b", A)
BLANKS = " \t\n\r\f"


def plain(value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, list):
        return ",".join(plain(v).strip(BLANKS) for v in value)
    return json.dumps(value, separators=(",", ":"))


def no_conspiracy(text):
    if not CONSPIRACY.search(text):
        return text
    kept = [s.strip(BLANKS) for s in re.findall(r"[^.!?]+[.!?]*", text) if not CONSPIRACY.search(s)]
    return " ".join(s for s in kept if s)


def clean_speech(text):
    text = ASIDE.sub("", text.strip(BLANKS))
    lines = []
    for line in text.split("\n"):
        line = line.strip(BLANKS)
        if not line:
            continue
        head = line.lstrip("*" + BLANKS).lower()
        if head.startswith(("tone:", "tone :", "emote:", "action:")):
            continue
        colon = line.find(":")
        label = line[:colon]
        # A label of digits alone is a clock time, not a speaker.
        if 1 <= colon <= 29 and not any(c in " \t" for c in label) and not label.isdigit():
            line = line[colon + 1:].strip(BLANKS)
        lines.append(line)
    text = " ".join(lines).strip('"\u201c\u201d ')
    return no_conspiracy(re.sub(r"[ \t\n\r\f]+", " ", text))


def split_action(reply):
    m = ACTION.search(reply)
    if not m:
        return clean_speech(reply), "", {}
    params = {}
    if m.group(2):
        try:
            parsed = json.loads(m.group(2))
            if isinstance(parsed, dict):
                params = {k: plain(v) for k, v in parsed.items()}
        except ValueError:
            pass
    speech = reply[:m.start()] + reply[m.end():]
    second = ACTION.search(speech)
    if second:
        speech = speech[:second.start()]
    return clean_speech(speech), m.group(1), params


def main():
    cases = json.load(open(sys.argv[1], encoding="utf-8"))
    failures = 0
    for c in cases["splitAction"]:
        got = split_action(c["reply"])
        if got != (c["speech"], c["name"], c["params"]):
            print("splitAction", repr(c["reply"]), "gives", got)
            failures += 1
    for c in cases["cleanSpeech"]:
        if clean_speech(c["text"]) != c["clean"]:
            print("cleanSpeech", repr(c["text"]), "gives", repr(clean_speech(c["text"])))
            failures += 1
    for c in cases["noConspiracy"]:
        if no_conspiracy(c["text"]) != c["kept"]:
            print("noConspiracy", repr(c["text"]), "gives", repr(no_conspiracy(c["text"])))
            failures += 1
    for c in cases["numbersOrPlans"]:
        got = (bool(NUMBER.search(c["text"])), bool(PLANS.search(c["text"])))
        if got != (c["number"], c["plans"]):
            print("numbersOrPlans", repr(c["text"]), "gives", got)
            failures += 1
    print(f"{failures} case(s) differ from Python's re")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
