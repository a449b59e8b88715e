#!/usr/bin/env bash
# The configurator's peak memory after loading a golden log of distinct blocks and saving
# against an equal target (bench/app_memory.cpp drives the window offscreen).
# Usage: bench/app_memory.sh [BUILD_DIR] [SIZE_MB]
source "$(dirname "$0")/common.sh"
size="${2:-100}"
driver="$(bench_program app_memory)"

bench_work_dir
python3 "$here/make_shapes.py" distinct "$work/golden.log" "$size" 1
mkdir "$work/target"
cp "$work/golden.log" "$work/target/equipment.log"
echo "golden log: $(( $(stat -c %s "$work/golden.log") / 1048576 )) MiB"
"$driver" "$work/golden.log" "$work/target"
