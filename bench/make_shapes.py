#!/usr/bin/env python3
"""Writes a log of about SIZE megabytes in one of the shapes that stress the extraction.

Usage: make_shapes.py SHAPE OUT SIZE_MB [SEED]

Shapes (CR LF line ends unless said otherwise):
  distinct     a long production log: one block per test step, every block name distinct
               (about 2,500 blocks per MiB), each with a limit record and 3 to 12 measurement
               lines.
  blocks-only  nothing but distinct block records, about 20 bytes each.
  one-line     a log without a single line end: records and measurements on one line.
  lim-flood    one open block, then one line of "{@LIM1|a" repeated with no "}}".
"""

import random
import sys

CHUNK = 1 << 20


def distinct(rng, write, target):
    written, block = 0, 0
    parts = []
    while written < target:
        block += 1
        lines = ["{@BLOCK|STEP_%07d_%s|%d|PASS}" % (block, rng.choice(("VBAT", "IDD", "FREQ")), block),
                 "  {@LIM2|%.3f|%.3f}}" % (rng.uniform(0, 5), rng.uniform(5, 10))]
        for step in range(rng.randrange(3, 13)):
            if step % 2:
                lines.append("{@A-DAT|%d|%.5f|V|PASS}" % (step, rng.uniform(0, 5)))
            else:
                lines.append("    Step %d: channel %d measured %.5f V at %.1f C, drift %.3f"
                             % (step, rng.randrange(64), rng.uniform(0, 5), rng.uniform(20, 30),
                                rng.uniform(-1, 1)))
        text = "\r\n".join(lines) + "\r\n"
        parts.append(text)
        written += len(text)
        if len(parts) == 2000:
            write("".join(parts))
            parts = []
    write("".join(parts))


def blocks_only(rng, write, target):
    record = 0
    while target > 0:
        text = "".join("{@BLOCK|B%09d|\r\n" % (record + i) for i in range(50000))
        record += 50000
        write(text)
        target -= len(text)


def one_line(rng, write, target):
    piece = "{@BLOCK|A|1|PASS} {@A-DAT|1|3.30125|V|PASS} measured 3.30125 V {@LIM2|1|2}} " * 64
    for _ in range(max(1, target // len(piece))):
        write(piece)


def lim_flood(rng, write, target):
    write("{@BLOCK|A|\r\n")
    piece = "{@LIM1|a" * (CHUNK // 8)
    for _ in range(max(1, target // len(piece))):
        write(piece)
    write("\r\n")


SHAPES = {"distinct": distinct, "blocks-only": blocks_only, "one-line": one_line,
          "lim-flood": lim_flood}


def main():
    shape, out, size_mb = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    with open(out, "w", encoding="utf-8", newline="") as handle:
        SHAPES[shape](rng, handle.write, int(size_mb * 1024 * 1024))


if __name__ == "__main__":
    main()
