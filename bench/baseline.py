#!/usr/bin/env python3
"""The comparison in plain Python, the baseline brivalo-check is measured against.

Usage: baseline.py GOLDEN TARGET  -> prints True or False
Same rules: UTF-8 with replacement, lines split as str.splitlines does, trimmed as str.strip
does, the two record patterns, and the set-and-limits verdict.
"""

import re
import sys

BLOCK_PATTERN = re.compile(r"^\{@BLOCK\|(.+?)\|")
LIM_PATTERN = re.compile(r"\{@LIM\d+\|[^}]+\}\}")


def extract(path):
    with open(path, "r", encoding="utf-8", errors="replace") as handle:
        text = handle.read()
    blocks, limits, current = [], {}, None
    for raw in text.splitlines():
        line = raw.strip()
        match = BLOCK_PATTERN.match(line)
        if match:
            current = match.group(1)
            blocks.append(current)
            limits[current] = None
            continue
        if current is not None and "{@LIM" in line:
            found = LIM_PATTERN.search(line)
            if found:
                limits[current] = found.group(0)
            current = None
    return blocks, limits


def main():
    gold_blocks, gold_limits = extract(sys.argv[1])
    tgt_blocks, tgt_limits = extract(sys.argv[2])
    same = set(gold_blocks) == set(tgt_blocks) and all(
        gold_limits.get(name) == tgt_limits.get(name) for name in gold_blocks)
    print("True" if same else "False")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
