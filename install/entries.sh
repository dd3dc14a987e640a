# Shared by the install and package tests, sourced after tools/xsession.sh.
# check_entries ROOT PREFIX PROGRAM...: the desktop entries under ROOT/PREFIX/share, each started
# the way a desktop menu would: from its entry's working directory, with its entry's command.
# The entries name their folders under PREFIX; ROOT is where that tree lies now ("" installed).
check_entries() {
    local root=$1 prefix=$2 program
    shift 2
    local share="$root$prefix/share"
    for program in "$@"; do
        local entry="$share/applications/$program.desktop"
        [ -f "$entry" ] || fail "no desktop entry for $program"
        desktop-file-validate "$entry"
        LC_ALL=C grep -q $'^Comment=.*[\xd0\xd1]' "$entry" || fail "$program: no Russian comment"
        local icon svg dir exe background
        icon=$(sed -n 's/^Icon=//p' "$entry")
        svg="$share/icons/hicolor/scalable/apps/$icon.svg"
        [ -f "$svg" ] || fail "$program: no icon $icon"
        # One name: the entry's file, its window class and icon, and the program's name.
        [ "$icon" = "$program" ] && [ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = "$program" ] ||
            fail "$program: the entry names another icon or window class"
        dir=$(sed -n 's/^Path=//p' "$entry")
        exe=$(sed -n 's/^Exec=//p' "$entry")
        case "$exe" in "$prefix"/*) ;; *) fail "$program: $exe lies outside $prefix" ;; esac
        [ -d "$root$dir" ] && [ -x "$root$exe" ] || fail "$program: entry points nowhere ($dir, $exe)"
        # The window's icon is the menu icon: much of it has the colour of the icon's background.
        background=$(grep -o 'fill="#[0-9a-f]\{6\}"' "$svg" | head -n 1 | sed 's/.*#//; s/"//')
        (cd "$root$dir" && XS_LOG=$(mktemp) && xs_launch "$root$exe" && shot=$(mktemp --suffix=.png) &&
            xs_screenshot "$shot" && [ "$(xs_colors "$shot" 0 0 200 200)" -gt 3 ] && ! grep -q warning "$XS_LOG" &&
            { [ "$(xprop -id "$XS_WIN" WM_CLASS)" = "WM_CLASS(STRING) = \"$program\", \"$program\"" ] ||
                { echo "window class: $(xprop -id "$XS_WIN" WM_CLASS)"; false; }; } &&
            { [ "$(xs_icon_share "$background")" -ge 10 ] || { echo "the window has not the icon of $program"; false; }; } &&
            kill "$XS_PROGRAM") ||
            fail "$program did not start properly from $dir"
        echo "$program starts from its entry"
    done
}
