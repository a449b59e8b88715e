#!/usr/bin/env python3
"""Checks a batch of fuzz cases against Python, the language of the generated runner.

    python_check.py decode FILE   each case {"bytes": hex, "text": str}: Brivalo's decoder must
                                  give what bytes.decode("utf-8", "replace") gives
    python_check.py render FILE   each case {"source", "blocks", "limits", "folder"}: the rendered
                                  runner must parse and embed exactly those values
Prints the first failing case and exits with status 1.
"""

import ast
import json
import sys

EMBEDDED = ("EMBEDDED_GOLD_BLOCKS", "EMBEDDED_GOLD_LIMITS", "TARGET_FOLDER")


def check_decode(case):
    expected = bytes.fromhex(case["bytes"]).decode("utf-8", "replace")
    return None if case["text"] == expected else "decoded %r, Python gives %r" % (case["text"], expected)


def check_render(case):
    try:
        tree = ast.parse(case["source"].encode("utf-8"))
    except SyntaxError as error:
        return "the source does not parse: %s" % error
    found = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and len(node.targets) == 1:
            target = node.targets[0]
            if isinstance(target, ast.Name) and target.id in EMBEDDED:
                found[target.id] = ast.literal_eval(node.value)
    limits = found.get("EMBEDDED_GOLD_LIMITS")
    if found.get("EMBEDDED_GOLD_BLOCKS") != case["blocks"]:
        return "blocks %r, expected %r" % (found.get("EMBEDDED_GOLD_BLOCKS"), case["blocks"])
    if not isinstance(limits, dict) or [list(item) for item in limits.items()] != case["limits"]:
        return "limits %r, expected %r" % (limits, case["limits"])
    if found.get("TARGET_FOLDER") != case["folder"]:
        return "folder %r, expected %r" % (found.get("TARGET_FOLDER"), case["folder"])
    return None


def main():
    check = {"decode": check_decode, "render": check_render}[sys.argv[1]]
    with open(sys.argv[2], encoding="utf-8") as handle:
        cases = json.load(handle)
    for case in cases:
        problem = check(case)
        if problem:
            print("python_check %s: %s\ncase: %s" % (sys.argv[1], problem, json.dumps(case)))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
