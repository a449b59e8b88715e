#!/usr/bin/env bash
# brivalo-check --each over a folder of COUNT logs of 200 blocks in one call, against one call
# per log, on the same files (half of them equal to the golden log, half with one limit
# changed).
# Usage: bench/each.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
count="${2:-2000}"
check="$build/bin/brivalo-check"
[ -x "$check" ] || { echo "build brivalo-check first (scripts/test builds it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
start=$EPOCHREALTIME
"$check" --each "$work/golden.log" "$work/logs" > "$work/each.txt" || true
each_end=$EPOCHREALTIME
for file in "$work"/logs/*; do
    printf '%s\t%s\n' "$("$check" "$work/golden.log" "$file" || true)" "$file"
done > "$work/calls.txt"
calls_end=$EPOCHREALTIME
[ "$(sort "$work/each.txt")" = "$(sort "$work/calls.txt")" ] \
    || { echo "--each and one call per log disagree" >&2; exit 1; }
python3 -c "
import sys
start, each_end, calls_end = map(float, sys.argv[1:4])
one, per = each_end - start, calls_end - each_end
print(f'== {sys.argv[4]} logs of 200 blocks')
print(f'--each, one call : {one:.2f} s')
print(f'one call per log : {per:.2f} s')
print(f'speed-up         : {per / one:.1f}x (target >= 20x)')
" "$start" "$each_end" "$calls_end" "$count"
