#!/usr/bin/env python3
"""Writes a realistic test-equipment log of about SIZE megabytes (CR LF line ends).

Usage: make_logs.py OUT SIZE_MB [SEED]

Each block has a block record, a limit record and many measurement lines, half of them
records of other kinds in braces, so the scan meets "{" on most lines.
"""

import random
import sys


def main():
    out, size_mb = sys.argv[1], float(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    target = int(size_mb * 1024 * 1024)
    written = 0
    block = 0
    with open(out, "w", encoding="utf-8", newline="") as handle:
        handle.write("{@BTEST|SN%08d|FCT-04|2026-12-16T08:00:00}\r\n" % rng.randrange(10**8))
        while written < target:
            block += 1
            name = "STEP_%05d_%s" % (block % 5000, rng.choice(["VBAT", "IDD", "VREF", "FREQ", "TEMP"]))
            lines = ["{@BLOCK|%s|%d|PASS}" % (name, block),
                     "  {@LIM2|%.3f|%.3f}}" % (rng.uniform(0, 5), rng.uniform(5, 10))]
            for step in range(rng.randrange(20, 40)):
                if step % 2:
                    lines.append("{@A-DAT|%d|%.6f|%.6f|V|PASS}" % (step, rng.uniform(0, 5), rng.uniform(0, 1)))
                else:
                    lines.append("    Step %d: channel %d measured %.5f V at %.1f C, drift %.4f"
                                 % (step, rng.randrange(64), rng.uniform(0, 5), rng.uniform(20, 30), rng.uniform(-1, 1)))
            text = "\r\n".join(lines) + "\r\n"
            handle.write(text)
            written += len(text)


if __name__ == "__main__":
    main()
