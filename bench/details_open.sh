#!/usr/bin/env bash
# "Show Details..." on 100,000 and 1,000,000 differences under a real X server (Xvfb with
# openbox): the time from the click to the painted list, and from Ctrl+A to every row on the clipboard.
# Usage: bench/details_open.sh [BUILD_DIR]
source "$(dirname "$0")/common.sh"
driver="$(bench_program details_open)"
for count in 100000 1000000; do
    xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
        openbox >/dev/null 2>&1 & sleep 1
        exec "$0" "$1"' "$driver" "$count"
done
