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
        # Not even a hint (such as two main categories, which would list it twice in a menu).
        local hints
        hints=$(desktop-file-validate "$entry" 2>&1) || fail "$program: $hints"
        [ -z "$hints" ] || fail "$program: $hints"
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
        # The window's icon is the menu icon: much of it has the color of the icon's background.
        background=$(grep -o 'fill="#[0-9a-f]\{6\}"' "$svg" | head -n 1 | sed 's/.*#//; s/"//')
        XS_LOG=$(mktemp)
        cd "$root$dir"
        xs_launch "$root$exe" || fail "$program did not start from $dir"
        cd - >/dev/null
        local shot class
        shot=$(mktemp --suffix=.png)
        xs_screenshot "$shot"
        [ "$(xs_colors "$shot" 0 0 200 200)" -gt 3 ] || fail "$program: its window is blank"
        if grep -q warning "$XS_LOG"; then fail "$program: $(head -n 3 "$XS_LOG")"; fi
        class=$(xprop -id "$XS_WIN" WM_CLASS)
        [ "$class" = "WM_CLASS(STRING) = \"$program\", \"$program\"" ] || fail "$program: window class: $class"
        [ "$(xs_icon_share "$background")" -ge 10 ] || fail "the window has not the icon of $program"
        xs_end_program
        echo "$program starts from its entry"
    done
}
