#!/usr/bin/env bash
# Times brivalo-check against the plain Python baseline on two generated ~100 MB logs.
# Usage: bench/vs_python.sh [BUILD_DIR] [SIZE_MB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
size="${2:-100}"
check="$build/bin/brivalo-check"
[ -x "$check" ] || { echo "build brivalo-check first (scripts/test builds it)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_logs.py" "$work/golden.log" "$size" 1
cp "$work/golden.log" "$work/target.log"   # equal logs: every block is compared
printf 'noise line\r\n' >> "$work/target.log"
combined=$(( $(stat -c %s "$work/golden.log") + $(stat -c %s "$work/target.log") ))

[ "$("$check" "$work/golden.log" "$work/target.log")" = "$(python3 "$here/baseline.py" "$work/golden.log" "$work/target.log")" ] \
    || { echo "brivalo-check and the baseline disagree" >&2; exit 1; }

read -r c_time c_mem < <(python3 "$here/measure.py" 5 "$check" "$work/golden.log" "$work/target.log")
read -r p_time p_mem < <(python3 "$here/measure.py" 3 python3 "$here/baseline.py" "$work/golden.log" "$work/target.log")
python3 - "$c_time" "$c_mem" "$p_time" "$p_mem" "$combined" <<'PY'
import sys
c_time, c_mem, p_time, p_mem, combined = map(float, sys.argv[1:])
mib = combined / 1048576
print(f"logs            : 2 x {mib / 2:.0f} MiB ({mib:.0f} MiB together)")
print(f"brivalo-check   : {c_time:.3f} s, peak {c_mem:.0f} MiB")
print(f"python baseline : {p_time:.3f} s, peak {p_mem:.0f} MiB")
print(f"speed-up        : {p_time / c_time:.1f}x (target >= 25x)")
print(f"memory          : {c_mem / p_mem:.2f} of the baseline's, {c_mem / mib:.2f} x the logs (targets < 1 and <= 2)")
PY
