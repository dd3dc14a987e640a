#!/usr/bin/env bash
# Installs into a temporary prefix and starts each installed program the way a desktop menu
# would: from its entry's working directory, with its entry's command.
set -euo pipefail
build=$1
source "$2"
shift 2
prefix=$(mktemp -d)
trap 'xs_stop; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
xs_start
for program in "$@"; do
    entry="$prefix/share/applications/$program.desktop"
    [ -f "$entry" ] || fail "no desktop entry for $program"
    command -v desktop-file-validate >/dev/null && desktop-file-validate "$entry"
    LC_ALL=C grep -q $'^Comment=.*[\xd0\xd1]' "$entry" || fail "$program: no Russian comment"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    svg="$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
    [ -f "$svg" ] || fail "$program: no icon $icon"
    # One name: the entry's file, its window class and icon, and the program's name.
    [ "$icon" = "$program" ] && [ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = "$program" ] ||
        fail "$program: the entry names another icon or window class"
    dir=$(sed -n 's/^Path=//p' "$entry")
    exe=$(sed -n 's/^Exec=//p' "$entry")
    [ -d "$dir" ] && [ -x "$exe" ] || fail "$program: entry points nowhere ($dir, $exe)"
    case "$exe" in "$prefix"/*) ;; *) fail "$program: $exe lies outside the prefix" ;; esac
    # The window's icon is the menu icon: most of it is the colour of the icon's background square.
    background=$(grep -o 'fill="#[0-9a-f]\{6\}"' "$svg" | head -n 1 | sed 's/.*#//; s/"//')
    (cd "$dir" && XS_LOG=$(mktemp) && xs_launch "$exe" && shot=$(mktemp --suffix=.png) && xs_screenshot "$shot" &&
        [ "$(xs_colors "$shot" 0 0 200 200)" -gt 3 ] && ! grep -q warning "$XS_LOG" &&
        { [ "$(xprop -id "$XS_WIN" WM_CLASS)" = "WM_CLASS(STRING) = \"$program\", \"$program\"" ] ||
            { echo "window class: $(xprop -id "$XS_WIN" WM_CLASS)"; false; }; } &&
        { [ "$(xs_icon_share "$background")" -ge 10 ] || { echo "the window has not the icon of $program"; false; }; } &&
        kill "$XS_PROGRAM") ||
        fail "$program did not start properly from $dir"
    echo "installed $program starts"
done
echo "install: $# passed, 0 failed"
