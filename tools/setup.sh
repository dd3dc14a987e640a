# Shared by ./run, ./test and ./package: installs the Debian packages the project needs when they
# are missing, and builds what changed. Each step prints one line; the full output of apt and of
# the build goes to a log file, whose path is printed when a step fails. Sourced, not run.

FR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FR_BUILD=${FR_BUILD:-$FR_ROOT/build}
# How many jobs the builds and the tests run at once: every core, or fewer on a machine shared
# with others.
FR_JOBS=${FR_JOBS:-$(nproc)}
if [[ ! "$FR_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "FR_JOBS must be a number of jobs, such as 4, not \"$FR_JOBS\"" >&2
    exit 2
fi

# The Debian packages, by who needs them. A name that differs between releases goes in the
# table of releases below, not here.
# To build the programs:
FR_BUILD_PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libjpeg62-turbo-dev libpng-dev liblcms2-dev
    # dconf, GNOME's store of the desktop's settings that Qt does not pass on (high contrast)
    libdconf-dev
)
# What the programs use beyond the libraries they link; the package depends on or recommends
# the same (install/CMakeLists.txt). The fonts are those formruntime/src/drawing/fonts.cpp maps the
# tables' fonts to.
FR_RUN_PACKAGES=(qt6-wayland qt6-image-formats-plugins)
mapfile -t -O ${#FR_RUN_PACKAGES[@]} FR_RUN_PACKAGES <"$FR_ROOT/install/font-packages"
# A virtual display, for ./run where there is none and for the end-to-end tests, with the
# session bus a desktop login has:
FR_DISPLAY_PACKAGES=(xvfb xauth xdotool x11-utils imagemagick dbus-daemon)
# To build the Debian package (dpkg-shlibdeps finds its library dependencies):
FR_PACKAGE_PACKAGES=(dpkg-dev)
# Only for ./test: what the tests alone use, clang for the sanitizers and the fuzzers, and
# clang-format and clang-tidy for the style (the release's own versions, through Debian's
# unversioned names: 14 on Debian 12, 19 on 13, which lay out and judge our code alike).
FR_TEST_PACKAGES=(
    desktop-file-utils weston lintian strace
    clang libclang-rt-dev llvm clang-format clang-tidy
    # the theme tests: Qt's GTK theme and GTK's extra themes, GNOME's settings written as dconf keeps them
    qt6-gtk-platformtheme gnome-themes-extra dconf-cli
    # the screen reader's tests: Orca speaking through speech-dispatcher, on openbox
    orca speech-dispatcher openbox at-spi2-core procps
)

# Names that differ between releases, by Debian's version number; testing and unstable, which
# have none, take the newest release's. FR_ICON_PACKAGE holds Qt's SVG icon engine, which draws
# the window icons.
FR_DEBIAN=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID%%.*}")
case "$FR_DEBIAN" in
    12)
        FR_ICON_PACKAGE=libqt6svg6
        ;;
    *)
        FR_ICON_PACKAGE=qt6-svg-plugins
        ;;
esac
FR_RUN_PACKAGES+=("$FR_ICON_PACKAGE")

# Tools handle the pictures' Cyrillic file names only under a UTF-8 character set (cpack
# refuses to archive them otherwise). Where the locale has none (no LANG, LANG=C), C.UTF-8,
# which every Debian system has, gives it; the user's language and formats stay as they are.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    if [ -n "${LC_ALL:-}" ]; then export LC_ALL=C.UTF-8; else export LC_CTYPE=C.UTF-8; fi
fi

# The log of this command (and of the scripts it calls, which inherit FR_LOG): begun afresh
# by the first step that writes to it.
fr_log() {
    if [ -z "${FR_LOG:-}" ]; then
        mkdir -p "$FR_BUILD"
        export FR_LOG="$FR_BUILD/$(basename "$0" .sh).log"
        : >"$FR_LOG"
    fi
}

# fr_fail MESSAGE: the end of the log, which holds the error, then MESSAGE and where the rest is.
fr_fail() {
    echo "--- the end of $FR_LOG:" >&2
    tail -n 30 "$FR_LOG" >&2
    echo "$1; the full output is in $FR_LOG" >&2
    exit 1
}

# fr_ensure_packages PACKAGE...: installs those that are missing, as root or through sudo.
# Without either it names them, and the command that installs them, in one line and fails.
fr_ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local command="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    local as=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Debian packages are missing; install them as root with: $command" >&2
            exit 1
        fi
        as=(sudo)
    fi
    fr_log
    local packages=packages
    [ ${#missing[@]} -gt 1 ] || packages=package
    echo "Installing ${#missing[@]} Debian $packages and what they need: ${missing[*]}"
    local apt=("${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=900)
    { "${apt[@]}" update && "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >>"$FR_LOG" 2>&1 ||
        fr_fail "apt-get could not install them (as root: $command)"
}

# fr_build BUILD_DIR [TARGET...] [-- CMAKE_OPTIONS...]: configures once, then builds what changed,
# in FR_JOBS jobs. Compiler warnings are counted in one line; they stand in the log.
fr_build() {
    local dir=$1 targets=() options=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=(--target "$1"); shift; done
    [ "${1:-}" = "--" ] && shift && options=("$@")
    fr_log
    local start runtime status=0
    start=$(($(stat -c %s "$FR_LOG") + 1))
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$FR_ROOT" -B "$dir" "${options[@]}" >>"$FR_LOG" 2>&1 || fr_fail "cmake could not configure $dir"
    elif [ ${#targets[@]} -gt 0 ] && [ -f "$dir/Makefile" ]; then
        # make knows a program added to the file `programs` only once CMake has read it again,
        # which it does first for the targets it knows already.
        cmake --build "$dir" --target cmake_check_build_system >>"$FR_LOG" 2>&1 || fr_fail "cmake could not configure $dir again"
    fi
    # The picture generators are Qt programs, and Qt makes itself a runtime folder in /tmp
    # where the session has none: the build has one of its own, for its length.
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime} cmake --build "$dir" -j "$FR_JOBS" "${targets[@]}" \
        -- --no-print-directory >>"$FR_LOG" 2>&1 || status=$?
    rm -rf "$runtime"
    [ "$status" -eq 0 ] || fr_fail "the build in $dir failed"
    local warnings
    warnings=$(tail -c "+$start" "$FR_LOG" | grep -c 'warning:' || true)
    [ "$warnings" -eq 0 ] || echo "$warnings compiler warnings in $dir: see $FR_LOG"
}
