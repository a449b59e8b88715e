# Shared by scripts/run and scripts/test: installs what is missing, then configures and builds.
# Usage: source scripts/setup.sh [cmake options...]

set -euo pipefail

BRIVALO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BRIVALO_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-private-dev qt6-qpa-plugins
                  libgl-dev nlohmann-json3-dev libbenchmark-dev python3 xvfb xauth
                  fonts-dejavu-core
                  # reports read back by real readers: JUnit XML and well-formed XML
                  python3-junitparser libxml2-utils
                  # the JSON report checked against its schema, the --explain lines in an editor
                  python3-jsonschema vim
                  # the desktop tests: a window manager, X tools, a screen reader's view
                  openbox xdotool x11-utils python3-pyatspi at-spi2-core dbus-x11
                  # a real screen reader for what is spoken, the clipboard read back, load
                  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng xclip stress-ng)

brivalo_install_missing() {
    local missing=()
    for pkg in "${BRIVALO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # Another install, or a fresh machine's automatic upgrade, may hold the package lock: wait.
    local apt=(apt-get -o DPkg::Lock::Timeout=900)
    "${sudo[@]}" "${apt[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" install -y -qq \
        --no-install-recommends "${missing[@]}"
}

# brivalo_build BUILD_DIR [cmake options...]
brivalo_build() {
    local dir="$1"
    shift
    cmake -S "$BRIVALO_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$dir" -j "$(nproc)"
}
