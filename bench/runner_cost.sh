#!/usr/bin/env bash
# What a runner costs to build and to run, with the real packager: for golden logs of each
# shape and size, the source size, the packaging time and peak memory, the runner's size, its
# start on an empty target folder and its start plus decision on a target equal to the golden
# log. Times are the best of several runs, wall and processor time.
# Usage: bench/runner_cost.sh [BUILD_DIR] [SHAPES] [SIZES_MB]
#   SHAPES (default "repeated distinct blocks-only"): repeated is bench/make_logs.py's log
#   (5,000 names repeated), the others are bench/make_shapes.py's shapes of those names.
#   SIZES_MB default "1 10 50". Needs a real PyInstaller on PATH.
source "$(dirname "$0")/common.sh"
shapes="${2:-repeated distinct blocks-only}"
sizes="${3:-1 10 50}"
tool="$(bench_program runner_tool)"
command -v pyinstaller >/dev/null || { echo "no pyinstaller on PATH" >&2; exit 1; }

bench_work_dir
mb() { python3 -c "import sys; print(f'{int(sys.argv[1]) / 1e6:.2f}')" "$1"; }
seconds() { python3 -c "import sys; print(f'{float(sys.argv[1]):.2f}')" "$1"; }

printf '| golden log | blocks | source | packaging (processor) | packager peak | runner | start, empty folder (processor) | start + decision, equal target (processor) |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for shape in $shapes; do
    for size in $sizes; do
        rm -rf "$work"/*
        if [ "$shape" = repeated ]; then
            python3 "$here/make_logs.py" "$work/golden.log" "$size" 1
        else
            python3 "$here/make_shapes.py" "$shape" "$work/golden.log" "$size" 1
        fi
        blocks=$(grep -c '{@BLOCK|' "$work/golden.log" || true)
        mkdir "$work/target"
        "$tool" render "$work/golden.log" "$work/target" "$work/Quenmark.py"
        read -r pack_s pack_mib pack_cpu < <(measure 1 "$tool" build "$work/Quenmark.py" "$work/out")
        runner="$work/out/Quenmark"
        read -r empty_s _ empty_cpu < <(measure 5 "$runner")
        [ "$(cat "$work/out/Quenmark.file")" = False ] || { echo "an empty folder gave True" >&2; exit 1; }
        cp "$work/golden.log" "$work/target/log"
        read -r equal_s _ equal_cpu < <(measure 5 "$runner")
        [ "$(cat "$work/out/Quenmark.file")" = True ] || { echo "an equal target gave False" >&2; exit 1; }
        printf '| %s, %s MB | %s | %s MB | %s s (%s s) | %s MiB | %s MB | %s s (%s s) | %s s (%s s) |\n' \
            "$shape" "$size" "$blocks" "$(mb "$(stat -c %s "$work/Quenmark.py")")" \
            "$(seconds "$pack_s")" "$(seconds "$pack_cpu")" "$pack_mib" "$(mb "$(stat -c %s "$runner")")" \
            "$(seconds "$empty_s")" "$(seconds "$empty_cpu")" "$(seconds "$equal_s")" "$(seconds "$equal_cpu")"
    done
done
