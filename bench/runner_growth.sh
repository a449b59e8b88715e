#!/usr/bin/env bash
# How the runner's time grows with the length of one line that a limit search could take
# quadratic time on: after an open block, one line of "{@LIM1|a" repeated, 1 to 64 MiB. The
# rendered runner runs with python3; each figure is the best of three runs, with the time per
# MiB of processor time, which stays flat when the growth is linear (the first row carries
# Python's start). brivalo-check decides the same logs.
# Usage: bench/runner_growth.sh [BUILD_DIR] [SIZES_MIB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
sizes="${2:-1 4 16 64}"
tool="$build/bin/runner_tool"
check="$build/bin/brivalo-check"
[ -x "$tool" ] && [ -x "$check" ] || { echo "build runner_tool and brivalo-check first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/target"
printf '{@BLOCK|A|\r\n{@LIM1|a\r\n' > "$work/golden.log"
"$tool" render "$work/golden.log" "$work/target" "$work/Quenmark.py"
echo "| line of {@LIM1|a | runner (python3) | processor | processor per MiB | brivalo-check |"
echo "|---|---|---|---|---|"
for size in $sizes; do
    python3 "$here/make_shapes.py" lim-flood "$work/target/log" "$size"
    read -r t _ cpu < <(python3 "$here/measure.py" 3 python3 "$work/Quenmark.py")
    [ "$(cat "$work/Quenmark.file")" = True ] || { echo "the runner did not decide True" >&2; exit 1; }
    read -r c _ _ < <(python3 "$here/measure.py" 3 "$check" "$work/golden.log" "$work/target")
    python3 -c "import sys; n, t, cpu, c = map(float, sys.argv[1:]); print(f'| {n:.0f} MiB | {t:.2f} s | {cpu:.2f} s | {cpu / n:.3f} s | {c:.2f} s |')" \
        "$size" "$t" "$cpu" "$c"
done
