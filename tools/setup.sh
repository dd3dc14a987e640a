# Shared by ./run and ./test: installs the Debian packages the project needs when they are
# missing, and builds what changed. Sourced, not run.

FR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FR_BUILD=${FR_BUILD:-$FR_ROOT/build}

FR_PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libjpeg62-turbo-dev
    libqt6svg6 qt6-wayland qt6-image-formats-plugins
    xvfb xauth xdotool x11-utils imagemagick desktop-file-utils weston
    dpkg-dev lintian
)
# The fonts that formruntime/src/fonts.cpp maps the tables' fonts to; the package depends on them too.
mapfile -t -O ${#FR_PACKAGES[@]} FR_PACKAGES <"$FR_ROOT/install/font-packages"

fr_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

fr_ensure_packages() {
    local missing=() p
    for p in "${FR_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    fr_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    fr_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# fr_build BUILD_DIR [TARGET...] [-- CMAKE_OPTIONS...]: configures once, then builds what changed.
fr_build() {
    local dir=$1 targets=() options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
    [ "${1:-}" = "--" ] && shift && options=("$@")
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$FR_ROOT" -B "$dir" "${options[@]}" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}" -- --no-print-directory
}
