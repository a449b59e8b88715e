#!/usr/bin/env bash
# brivalo-check --each over a folder of COUNT logs of 200 blocks in one call, against one call
# per log, on the same files (half of them equal to the golden log, half with one limit
# changed).
# Usage: bench/each.sh [BUILD_DIR] [COUNT]
source "$(dirname "$0")/common.sh"
count="${2:-2000}"
check="$(bench_program brivalo-check)"

bench_work_dir
python3 - "$work" "$count" <<'PY'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
os.mkdir(os.path.join(work, "logs"))
def log(changed):
    lines = []
    for b in range(200):
        lines += ["{@BLOCK|STEP_%03d|PASS}" % b, "  {@LIM2|%d|%d}}" % (b, b + (changed and b == 7) + 10),
                  "{@A-DAT|1|0.5|V|PASS}", "    measured 0.5 V"]
    return "\r\n".join(lines) + "\r\n"
open(os.path.join(work, "golden.log"), "w").write(log(False))
for i in range(count):
    open(os.path.join(work, "logs", "run_%05d.log" % i), "w").write(log(i % 2 == 1))
PY
"$check" --each "$work/golden.log" "$work/logs" > "$work/each.txt" || true
read -r e_time e_mem e_cpu < <(measure 3 "$check" --each "$work/golden.log" "$work/logs")
each_end=$EPOCHREALTIME
for file in "$work"/logs/*; do
    printf '%s\t%s\n' "$("$check" "$work/golden.log" "$file" || true)" "$file"
done > "$work/calls.txt"
calls_end=$EPOCHREALTIME
[ "$(sort "$work/each.txt")" = "$(sort "$work/calls.txt")" ] \
    || { echo "--each and one call per log disagree" >&2; exit 1; }
python3 -c "
import sys
one, each_end, calls_end, cpu, peak = map(float, sys.argv[1:6])
per = calls_end - each_end
print(f'== {sys.argv[6]} logs of 200 blocks')
print(f'--each, one call : {one:.2f} s ({cpu:.2f} s processor), peak {peak:.0f} MiB')
print(f'one call per log : {per:.2f} s')
print(f'speed-up         : {per / one:.1f}x (target >= 20x)')
" "$e_time" "$each_end" "$calls_end" "$e_cpu" "$e_mem" "$count"
