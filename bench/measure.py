#!/usr/bin/env python3
"""Runs a command REPEAT times; prints the best wall time (s), the highest peak resident memory
(MiB) and the best processor time, user and system (s): on a busy machine the last one says
more about the program than the wall time.

Usage: measure.py REPEAT COMMAND [ARGS...]
"""

import os
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def main():
    repeat, command = int(sys.argv[1]), sys.argv[2:]
    runs = [run_once(command) for _ in range(repeat)]
    seconds = min(r[0] for r in runs)
    peak = max(r[1] for r in runs)
    cpu = min(r[2] for r in runs)
    print("%.4f %.1f %.4f" % (seconds, peak, cpu))


if __name__ == "__main__":
    main()
