#!/usr/bin/env bash
# What the positions of a False verdict cost: brivalo-check on two equal logs (True) against
# the same golden log and a copy with every block's limit changed (False, with every difference
# and its lines listed by --explain and by --json), for the distinct-blocks shape.
# Usage: bench/differences.sh [BUILD_DIR] [SIZE_MB]
source "$(dirname "$0")/common.sh"
size="${2:-100}"
check="$(bench_program brivalo-check)"

bench_work_dir
python3 "$here/make_shapes.py" distinct "$work/golden.log" "$size" 1
cp "$work/golden.log" "$work/equal.log"
sed 's/{@LIM2|/{@LIM2|9/' "$work/golden.log" > "$work/changed.log"
blocks="$("$check" --json "$work/golden.log" "$work/changed.log" | grep -c '"limit_differs"' || true)"

read -r t_time t_mem t_cpu < <(measure 7 "$check" "$work/golden.log" "$work/equal.log")
read -r e_time e_mem e_cpu < <(measure 5 "$check" --explain "$work/golden.log" "$work/changed.log")
read -r j_time j_mem j_cpu < <(measure 5 "$check" --json "$work/golden.log" "$work/changed.log")
python3 - "$size" "$blocks" "$t_time" "$t_mem" "$t_cpu" "$e_time" "$e_mem" "$e_cpu" "$j_time" "$j_mem" "$j_cpu" <<'PY'
import sys
size, blocks = sys.argv[1], int(sys.argv[2])
t_time, t_mem, t_cpu, e_time, e_mem, e_cpu, j_time, j_mem, j_cpu = map(float, sys.argv[3:])
print(f"== 2 x {size} MiB of distinct blocks, {blocks:,} limits changed")
print(f"True (equal logs)      : {t_time:.3f} s ({t_cpu:.3f} s processor), peak {t_mem:.0f} MiB")
print(f"False, --explain       : {e_time:.3f} s ({e_cpu:.3f} s processor), peak {e_mem:.0f} MiB: "
      f"{e_time / t_time:.2f}x the True time (target <= 3x; {e_cpu / t_cpu:.2f}x its processor time)")
print(f"False, --json          : {j_time:.3f} s ({j_cpu:.3f} s processor), peak {j_mem:.0f} MiB: "
      f"{j_time / t_time:.2f}x the True time ({j_cpu / t_cpu:.2f}x its processor time)")
PY
