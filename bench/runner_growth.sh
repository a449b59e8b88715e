#!/usr/bin/env bash
# How the runner's time grows with the length of one line that a limit search could take
# quadratic time on: after an open block, one line of "{@LIM1|a" repeated, 1 to 64 MiB. The
# rendered runner runs with python3; each figure is the best of three runs, with the time per
# MiB of processor time, which stays flat when the growth is linear (the first row carries
# Python's start). brivalo-check decides the same logs.
# Usage: bench/runner_growth.sh [BUILD_DIR] [SIZES_MIB]
source "$(dirname "$0")/common.sh"
sizes="${2:-1 4 16 64}"
tool="$(bench_program runner_tool)"
check="$(bench_program brivalo-check)"

bench_work_dir
mkdir "$work/target"
printf '{@BLOCK|A|\r\n{@LIM1|a\r\n' > "$work/golden.log"
"$tool" render "$work/golden.log" "$work/target" "$work/Quenmark.py"
echo "| line of {@LIM1|a | runner (python3) | processor | processor per MiB | brivalo-check |"
echo "|---|---|---|---|---|"
for size in $sizes; do
    python3 "$here/make_shapes.py" lim-flood "$work/target/log" "$size"
    read -r t _ cpu < <(measure 3 python3 "$work/Quenmark.py")
    [ "$(cat "$work/Quenmark.file")" = True ] || { echo "the runner did not decide True" >&2; exit 1; }
    read -r c _ _ < <(measure 3 "$check" "$work/golden.log" "$work/target")
    python3 -c "import sys; n, t, cpu, c = map(float, sys.argv[1:]); print(f'| {n:.0f} MiB | {t:.2f} s | {cpu:.2f} s | {cpu / n:.3f} s | {c:.2f} s |')" \
        "$size" "$t" "$cpu" "$c"
done
