#!/usr/bin/env bash
# Times brivalo-check against the plain Python baseline and `wc -l` on the same two generated
# logs, in one run (wall time beside processor time), for two shapes: make_logs.py's (5,000 names repeated) and a long
# production log of distinct blocks (make_shapes.py distinct).
# Usage: bench/vs_python.sh [BUILD_DIR] [SIZE_MB]
source "$(dirname "$0")/common.sh"
size="${2:-100}"
check="$(bench_program brivalo-check)"

bench_work_dir

bench_shape() { # LABEL GENERATOR...
    local label="$1"
    shift
    "$@" # writes golden.log
    cp "$work/golden.log" "$work/target.log" # equal logs: every block is compared
    printf 'noise line\r\n' >> "$work/target.log"
    local logs=("$work/golden.log" "$work/target.log")
    local combined=$(( $(stat -c %s "${logs[0]}") + $(stat -c %s "${logs[1]}") ))
    [ "$("$check" "${logs[@]}")" = "$(python3 "$here/baseline.py" "${logs[@]}")" ] \
        || { echo "brivalo-check and the baseline disagree" >&2; exit 1; }
    local c_time c_mem c_cpu p_time p_mem p_cpu w_time w_mem w_cpu
    read -r c_time c_mem c_cpu < <(measure 7 "$check" "${logs[@]}")
    read -r w_time w_mem w_cpu < <(measure 7 wc -l "${logs[@]}")
    read -r p_time p_mem p_cpu < <(measure 3 python3 "$here/baseline.py" "${logs[@]}")
    python3 - "$label" "$c_time" "$c_mem" "$p_time" "$p_mem" "$w_time" "$combined" "$c_cpu" "$p_cpu" "$w_cpu" <<'PY'
import sys
label = sys.argv[1]
c_time, c_mem, p_time, p_mem, w_time, combined, c_cpu, p_cpu, w_cpu = map(float, sys.argv[2:])
mib = combined / 1048576
print(f"== {label}: 2 x {mib / 2:.0f} MiB")
print(f"brivalo-check   : {c_time:.3f} s ({c_cpu:.3f} s processor), peak {c_mem:.0f} MiB")
print(f"python baseline : {p_time:.3f} s ({p_cpu:.3f} s processor), peak {p_mem:.0f} MiB")
print(f"wc -l           : {w_time:.3f} s ({w_cpu:.3f} s processor)")
print(f"speed-up        : {p_time / c_time:.1f}x the baseline (target >= 50x), "
      f"{c_time / w_time:.2f}x the time of wc -l (target <= 3x)")
print(f"processor time  : {p_cpu / c_cpu:.1f}x less than the baseline, {c_cpu / w_cpu:.2f}x that of wc -l")
print(f"wall / processor: {c_time / c_cpu:.2f} for brivalo-check (below 1: the two logs are read at once)")
print(f"memory          : {c_mem / p_mem:.2f} of the baseline's, {c_mem / mib:.2f} x the logs")
PY
}

bench_shape "5,000 names repeated (make_logs.py)" python3 "$here/make_logs.py" "$work/golden.log" "$size" 1
bench_shape "distinct blocks (make_shapes.py distinct)" python3 "$here/make_shapes.py" distinct "$work/golden.log" "$size" 1
