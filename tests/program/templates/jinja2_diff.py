#!/usr/bin/env python3
"""Differential test: renders every template of the corpus with our renderer and with Jinja2
(trim_blocks and lstrip_blocks) and compares the outputs.

usage: jinja2_diff.py RENDERER CORPUS_FOLDER

RENDERER is the jinja_corpus_render program. Every template must render without error in both and
give the same text, except the intended deviations listed below: those must render in ours and must
differ from Jinja2 (a deviation that no longer differs is reported, so the list stays true).
"""
import json
import os
import subprocess
import sys

import jinja2

# Where our language means something other than Jinja2, on purpose. Key: corpus file; value: why.
DEVIATIONS = {
    "dev_bool_text.j2": "booleans print as true/false, the text form shared with JSON and the rest of the system",
    "dev_none_text.j2": "none prints as empty text: undefined and absent values never leak a word into a prompt",
    "dev_list_text.j2": "lists print as compact JSON, the form the prompts and the mod API use",
    "dev_map_text.j2": "maps print as compact JSON with keys in byte order",
    "dev_div_zero.j2": "division by zero gives 0 instead of an error, so one bad number cannot fail a prompt",
    "dev_mod_zero.j2": "a remainder by zero gives 0 instead of an error",
    "dev_string_plus_number.j2": "a string plus anything appends its text form instead of raising a type error",
    "dev_number_plus_string.j2": "a number plus a string adds their number forms",
    "dev_string_times.j2": "no string repetition: a string times a number is 0.0",
    "dev_whole_float_var.j2": "whole floats from the program become integers, so 3.0 prints as 3",
    "dev_set_in_for.j2": "set has no scope: a set in a loop body stays in force after the loop",
    "dev_include_line_end.j2": "an include alone on its line keeps the line end after it",
    "dev_tag_not_alone.j2": "a tag with text before it on its line keeps the line end after it",
    "dev_loop_parent.j2": "loops offer loop.parent, the enclosing loop's map",
    "dev_loop_is_first.j2": "loops offer is_first and is_last as well as first and last",
    "dev_and_value.j2": "and gives only true or false, not its operand",
    "dev_chained_cmp.j2": "comparisons chain left to right on the boolean result, not pairwise",
    "dev_string_vs_number.j2": "a string compared with a number compares number forms instead of raising",
    "dev_neg_filter.j2": "the minus sign applies to the whole filtered value",
    "dev_floor_div_float.j2": "floor division always gives an integer",
    "dev_undefined_attr.j2": "an attribute of an undefined value is empty text, not an error",
    "dev_map_order.j2": "a loop over a map takes its keys in byte order",
    "dev_big_float.j2": "large floats print in fixed notation without an exponent",
    "dev_case_insensitive_key.j2": "map members are found ignoring case and underscores",
    "dev_string_length_attr.j2": "a string's length attribute counts bytes",
    "dev_tilde_precedence.j2": "~ shares the level of + and -, left to right (Jinja2 binds it tighter)",
    "dev_crlf.j2": "line ends are kept as written (Jinja2 rewrites them to line feeds)",
}


def jinja_render(env, folder, name, variables):
    try:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            source = f.read()
        return env.from_string(source).render(**variables), None
    except Exception as e:  # every Jinja2 failure is a result to compare, not a crash of the test
        return "", f"{type(e).__name__}: {e}"


def main():
    renderer, folder = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, "variables.json"), encoding="utf-8") as f:
        variables = json.load(f)
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(os.path.join(folder, "includes")),
        trim_blocks=True,
        lstrip_blocks=True,
        keep_trailing_newline=True,
    )
    env.globals["range"] = range
    ours = json.loads(subprocess.run([renderer, folder], check=True, capture_output=True, text=True).stdout)
    names = sorted(n for n in os.listdir(folder) if n.endswith(".j2"))
    failures = []
    for stale in sorted(set(DEVIATIONS) - set(names)):
        failures.append(f"{stale}: listed as a deviation but not in the corpus")
    for name in names:
        mine = ours[name]
        theirs, their_error = jinja_render(env, folder, name, variables)
        if mine["error"]:
            failures.append(f"{name}: our renderer failed: {mine['error']}")
            continue
        if name in DEVIATIONS:
            if their_error is None and theirs == mine["text"]:
                failures.append(f"{name}: listed as a deviation ({DEVIATIONS[name]}) but both give {theirs!r}")
            continue
        if their_error:
            failures.append(f"{name}: Jinja2 failed: {their_error}")
        elif theirs != mine["text"]:
            failures.append(f"{name}:\n  jinja2: {theirs!r}\n  ours:   {mine['text']!r}")
    print(f"{len(names)} templates, {len(DEVIATIONS)} intended deviations, {len(failures)} failures")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
