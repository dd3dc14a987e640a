#!/usr/bin/env bash
# The style that tools keep, for ./test:
#   tools/style.sh format        clang-format (.clang-format) would change no C++ file; the tests'
#                                files are left as they are written, their case tables in columns
#   tools/style.sh tidy BUILD    clang-tidy (.clang-tidy) finds nothing in the runtime's sources
#                                and the programs', compiled as BUILD's compile_commands.json says
# Prints each file or finding and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${FR_JOBS:-$(nproc)}
programs=$(grep '^[a-z]' programs | paste -sd '|')

case "${1:-}" in
format)
    mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '/tests/')
    bad=()
    for f in "${files[@]}"; do
        clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
    done
    if [ ${#bad[@]} -gt 0 ]; then
        printf 'clang-format would change %s\n' "${bad[@]}"
        echo "format: ${#bad[@]} of ${#files[@]} files to format (clang-format -i FILE)"
        exit 1
    fi
    echo "format: ${#files[@]} files as clang-format writes them"
    ;;
tidy)
    build=${2:?"usage: tools/style.sh tidy BUILD_DIR"}
    [ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build"; exit 1; }
    mapfile -t files < <(git ls-files 'formruntime/src/*.cpp' | grep -E '\.cpp$'; git ls-files '*.cpp' | grep -E "^($programs)/[^/]+\.cpp$")
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    status=0
    printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 4 clang-tidy -p "$build" --quiet \
        --header-filter="^$root/(formruntime/(src|include)|$programs)/" >"$out" 2>/dev/null || status=$?
    if grep -q 'warning:\|error:' "$out" || [ "$status" -ne 0 ]; then
        grep -A3 'warning:\|error:' "$out" | head -n 60
        echo "tidy: $(grep -c 'warning:\|error:' "$out") findings in ${#files[@]} files"
        exit 1
    fi
    echo "tidy: nothing found in ${#files[@]} files"
    ;;
*)
    echo "usage: tools/style.sh format | tidy BUILD_DIR" >&2
    exit 2
    ;;
esac
