# The preamble of the benchmark scripts, sourced by each: strict mode, `here` (bench/), `build`
# (the script's first argument, build/ by default), and helpers for what they all need.
#   source "$(dirname "$0")/common.sh"
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build}"

# The path of the build's program NAME; stops, saying how to build it, where it is missing.
#   check="$(bench_program brivalo-check)"
bench_program() {
    local path="$build/bin/$1"
    [ -x "$path" ] || { echo "build $1 first (cmake --build $build --target $1)" >&2; exit 1; }
    echo "$path"
}

# A fresh folder in `work`, removed when the script ends.
bench_work_dir() {
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
}

# bench/measure.py: RUNS COMMAND... -> the best run's wall seconds, peak MiB, processor seconds.
measure() { python3 "$here/measure.py" "$@"; }
