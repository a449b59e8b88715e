#!/usr/bin/env bash
# How fast the main window repaints and takes keys while Save's tool probes wait for a python
# that never answers, under a real X server (Xvfb with openbox) on an otherwise idle display.
# Usage: bench/tools_check.sh [BUILD_DIR] [SECONDS]
source "$(dirname "$0")/common.sh"
driver="$(bench_program tools_check)"
xvfb-run -a -s "-screen 0 1366x768x24" sh -c '
    openbox >/dev/null 2>&1 & sleep 1
    exec "$0" "$1"' "$driver" "${2:-3}"
