#!/usr/bin/env bash
# How brivalo-check's time and memory grow: two 100 MB against two 400 MB logs of distinct
# blocks, a 1 GiB log of nothing but distinct block records, a 1 GiB log without line ends,
# and one line of "{@LIM1|a" repeated after an open block, at two lengths.
# Usage: bench/growth.sh [BUILD_DIR]   (needs about 2.5 GB free in TMPDIR)
source "$(dirname "$0")/common.sh"
check="$(bench_program brivalo-check)"

bench_work_dir
printf '{@BLOCK|A|\r\n' > "$work/small.log"
shape() { python3 "$here/make_shapes.py" "$1" "$work/$2" "$3" 1; }
mib() { python3 -c "import sys; print(f'{int(sys.argv[1]) / 1048576:.0f}')" "$(stat -c %s "$1")"; }

pair() { # SIZE_MB: two equal logs of distinct blocks; prints "seconds peak_mib processor_seconds"
    shape distinct golden.log "$1"
    cp "$work/golden.log" "$work/target.log"
    measure 5 "$check" "$work/golden.log" "$work/target.log"
    rm -f "$work/golden.log" "$work/target.log"
}
read -r t100 m100 c100 < <(pair 100)
read -r t400 m400 c400 < <(pair 400)
echo "distinct blocks, 2 x 100 MiB : ${t100} s (${c100} s processor), peak ${m100} MiB"
echo "distinct blocks, 2 x 400 MiB : ${t400} s (${c400} s processor), peak ${m400} MiB"
python3 -c "import sys; t1, t4, c1, c4, m1, m4 = map(float, sys.argv[1:]); print(f'growth                       : {t4 / t1:.2f}x the time (target <= 4.5x), {c4 / c1:.2f}x the processor time, {m4 / m1:.2f}x the memory for 4x the blocks')" "$t100" "$t400" "$c100" "$c400" "$m100" "$m400"

shape blocks-only records.log 1024
records=$(grep -c BLOCK "$work/records.log")
size=$(stat -c %s "$work/records.log")
read -r t m c < <(measure 1 "$check" "$work/records.log" "$work/small.log")
python3 -c "import sys; t, c, m, n, size = map(float, sys.argv[1:]); print(f'1 GiB of distinct block records ({n / 1e6:.1f} million): {t:.2f} s ({c:.2f} s processor), peak {m:.0f} MiB, {m * 1048576 / n:.0f} bytes per record, {m * 1048576 / size:.2f}x the file (target <= 2x)')" "$t" "$c" "$m" "$records" "$size"
rm -f "$work/records.log"

shape one-line one-line.log 1024
read -r t m c < <(measure 3 "$check" "$work/one-line.log" "$work/small.log")
python3 -c "import sys; t, c, m, size = map(float, sys.argv[1:]); print(f'1 GiB without line ends        : {t:.2f} s ({c:.2f} s processor, {size / t / 1e6:.0f} MB/s), peak {m:.0f} MiB')" "$t" "$c" "$m" "$(stat -c %s "$work/one-line.log")"
rm -f "$work/one-line.log"

for size in 4 16; do
    shape lim-flood flood.log "$size"
    read -r t m c < <(measure 3 "$check" "$work/flood.log" "$work/small.log")
    echo "one line of {@LIM1|a, $(mib "$work/flood.log") MiB : ${t} s (${c} s processor), peak ${m} MiB"
done
