#!/usr/bin/env bash
# "Show Details..." on 100,000 and 1,000,000 differences under a real X server (Xvfb with
# openbox): the time from the click to the painted list.
# Usage: bench/details_open.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
driver="$build/bin/details_open"
[ -x "$driver" ] || { echo "build details_open first (cmake --build build --target details_open)" >&2; exit 1; }
for count in 100000 1000000; do
    xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
        openbox >/dev/null 2>&1 & sleep 1
        exec "$0" "$1"' "$driver" "$count"
done
