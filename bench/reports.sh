#!/usr/bin/env bash
# What each report costs for many differences: brivalo-check on COUNT targets, each a log with
# every limit of the golden log changed (distinct blocks, SIZE_MB), with --explain, --json and
# --junit (the report to a file, standard output discarded). The JUnit report is written as the
# results come, so its peak memory stays within that of --json.
# Usage: bench/reports.sh [BUILD_DIR] [COUNT] [SIZE_MB]
source "$(dirname "$0")/common.sh"
count="${2:-200}"
size="${3:-8}"
check="$(bench_program brivalo-check)"

bench_work_dir
python3 "$here/make_shapes.py" distinct "$work/golden.log" "$size" 1
sed 's/{@LIM2|/{@LIM2|9/' "$work/golden.log" > "$work/changed.log"
targets=()
for _ in $(seq "$count"); do targets+=("$work/changed.log"); done
per="$("$check" --json "$work/golden.log" "$work/changed.log" | grep -c '"limit_differs"' || true)"

read -r e_time e_mem e_cpu < <(measure 3 "$check" --explain "$work/golden.log" "${targets[@]}")
read -r j_time j_mem j_cpu < <(measure 3 "$check" --json "$work/golden.log" "${targets[@]}")
read -r u_time u_mem u_cpu < <(measure 3 "$check" --junit "$work/report.xml" "$work/golden.log" "${targets[@]}")
python3 - "$count" "$per" "$(stat -c %s "$work/report.xml")" "$e_time" "$e_mem" "$e_cpu" "$j_time" "$j_mem" "$j_cpu" "$u_time" "$u_mem" "$u_cpu" <<'PY'
import sys
count, per, xml = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
e_time, e_mem, e_cpu, j_time, j_mem, j_cpu, u_time, u_mem, u_cpu = map(float, sys.argv[4:])
print(f"== {count} targets of {per:,} differences each: {count * per:,} differences")
print(f"--explain : {e_time:.2f} s wall, {e_cpu:.2f} s processor, peak {e_mem:.0f} MiB")
print(f"--json    : {j_time:.2f} s wall, {j_cpu:.2f} s processor, peak {j_mem:.0f} MiB")
print(f"--junit   : {u_time:.2f} s wall, {u_cpu:.2f} s processor, peak {u_mem:.0f} MiB, "
      f"report {xml / 1048576:.0f} MiB")
print(f"--junit against --json: {u_mem / j_mem:.2f}x the memory (target <= 1.2x), "
      f"{u_time / j_time:.2f}x the wall time, {u_cpu / j_cpu:.2f}x the processor time (target <= 1.5x)")
PY
