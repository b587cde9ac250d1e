#!/usr/bin/env python3
# Writes the table of code-point ranges that count as letters or digits of any script (the classes
# \pL and \pN as Python's regex module reads them) for the weapon-name matcher.
#   letter_ranges.py > program/actions/belongings/letter_ranges.inc
import regex

pattern = regex.compile(r"[\pL\pN]")
ranges = []
start = None
for cp in range(0x110000):
    inside = not 0xD800 <= cp <= 0xDFFF and pattern.match(chr(cp)) is not None
    if inside and start is None:
        start = cp
    elif not inside and start is not None:
        ranges.append((start, cp - 1))
        start = None
if start is not None:
    ranges.append((start, 0x10FFFF))
print("// Made by scripts/letter_ranges.py: letters and digits of any script, as sorted inclusive ranges.")
line = ""
for a, b in ranges:
    item = "{0x%X, 0x%X}," % (a, b)
    if len(line) + len(item) + 1 > 118:
        print(line.rstrip())
        line = ""
    line += item + " "
if line:
    print(line.rstrip())
