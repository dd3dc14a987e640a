# A virtual display for starting a program, clicking it and looking at it. Sourced by ./run
# and by the end-to-end tests. Coordinates are pixels inside the program's window.

# xs_until TRIES PAUSE COMMAND...: runs COMMAND until it succeeds, at most TRIES times, PAUSE
# seconds apart; fails when it never does.
xs_until() {
    local tries=$1 pause=$2 i
    shift 2
    for i in $(seq 1 "$tries"); do
        "$@" && return 0
        sleep "$pause"
    done
    return 1
}

xs_start() {
    # A session of its own, as a desktop login would give: Qt wants a private runtime folder.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XS_RUNTIME=$(mktemp -d)
        export XDG_RUNTIME_DIR=$XS_RUNTIME
    fi
    # Xvfb picks a free display itself and writes its number, so tests in parallel never share one.
    local numberFile
    numberFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    XS_XVFB=$!
    xs_until 100 0.05 test -s "$numberFile" || true
    export DISPLAY=":$(head -n 1 "$numberFile")"
    rm -f "$numberFile"
    xs_until 50 0.1 eval 'xdpyinfo >/dev/null 2>&1' || true
    if [ "$DISPLAY" = ":" ] || ! xdpyinfo >/dev/null 2>&1; then
        echo "cannot start Xvfb" >&2
        return 1
    fi
    trap xs_stop EXIT
}

# xs_launch BINARY: starts it in the current folder; its standard error goes to $XS_LOG.
xs_launch() {
    XS_LOG=${XS_LOG:-$(mktemp)}
    "$1" 2>"$XS_LOG" >/dev/null &
    XS_PROGRAM=$!
    XS_WIN=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
    if [ -z "$XS_WIN" ]; then
        echo "no window Form1 appeared" >&2
        return 1
    fi
    sleep 0.5
}

# xs_begin BINARY RUNDIR: a virtual display with the program started in its run folder.
xs_begin() {
    cd "$2"
    xs_start
    xs_launch "$1"
}

xs_click() { xdotool mousemove --window "$XS_WIN" "$1" "$2" click 1; sleep 0.4; }
xs_type() { xdotool type --delay 20 "$1"; sleep 0.2; }
xs_key() { xdotool key "$@"; sleep 0.3; }
xs_screenshot() { import -window "$XS_WIN" "$1"; }
xs_running() { kill -0 "$XS_PROGRAM" 2>/dev/null; }

# xs_count_color FILE X Y W H COLOUR [FUZZ%]: how many pixels of the rectangle have that colour.
# Compared with a plain rectangle of that colour, so white pixels never count as a match.
xs_count_color() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -alpha off \( +clone -fill "$6" -colorize 100 \) \
        -fuzz "${7:-12}%" -metric AE -compare -format '%[fx:w*h] %[distortion]' info: | awk '{ print $1 - $2 }'
}

# xs_colors FILE X Y W H: how many different colours the rectangle holds.
xs_colors() { convert "$1" -crop "$4x$5+$2+$3" +repage -format '%k' info:; }

# xs_icon_share RRGGBB: what per cent of the pixels of the window's first icon (_NET_WM_ICON)
# are opaque and of that colour.
xs_icon_share() {
    xprop -id "$XS_WIN" -notype 32c _NET_WM_ICON | tr -d ',' | awk -v want=$((0xff000000 + 0x$1)) '
        { w = $3; h = $4; n = 0; for (i = 5; i < 5 + w * h && i <= NF; i++) if ($i == want) n++; print w * h ? int(100 * n / (w * h)) : 0 }'
}

# xs_start_wayland: a Wayland desktop on the virtual display: weston draws into a window of
# its own there, so xdotool clicks into it and import sees it. WAYLAND_DISPLAY names it,
# XS_OUTPUT is weston's window; its background is one colour, XS_DESKTOP.
xs_start_wayland() {
    xs_start || return 1
    XS_DESKTOP='#204060'
    XS_WESTON_INI=$(mktemp --suffix=.ini)
    printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\nbackground-color=0xff%s\n' \
        "${XS_DESKTOP#\#}" >"$XS_WESTON_INI"
    local socket="fr-wayland-$$"
    weston --backend=x11-backend.so --width=1000 --height=760 --socket="$socket" --config="$XS_WESTON_INI" \
        >"$XS_WESTON_INI.log" 2>&1 &
    XS_WESTON=$!
    xs_until 100 0.05 test -S "$XDG_RUNTIME_DIR/$socket" || true
    # xdotool's search does not see weston's window; the window tree does.
    xs_weston_window() {
        XS_OUTPUT=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }')
        [ -n "$XS_OUTPUT" ]
    }
    xs_until 100 0.1 xs_weston_window || true
    if [ ! -S "$XDG_RUNTIME_DIR/$socket" ] || [ -z "$XS_OUTPUT" ]; then
        echo "cannot start weston: $(tail -n 3 "$XS_WESTON_INI.log")" >&2
        return 1
    fi
    export WAYLAND_DISPLAY=$socket
    sleep 1 # the desktop shell paints its background
}

# xs_wayland_point X Y: puts weston's pointer there. Weston follows moves inside its window by
# their distance alone, so the pointer leaves the window and enters it again, where it is told
# the place itself.
xs_wayland_point() {
    xdotool mousemove 1200 1000 sleep 0.1 mousemove --window "$XS_OUTPUT" "$1" "$2"
    sleep 0.3
}

# xs_wayland_window SHOT: "X Y W H" of the one window on the Wayland desktop, decorations
# included, from a screenshot of the output taken with the pointer in its far corner.
xs_wayland_window() {
    # Until the screenshot shows weston's pointer there, out of the way.
    local i
    for i in $(seq 1 25); do
        xs_wayland_point 999 759
        import -window "$XS_OUTPUT" "$1"
        [ "$(xs_count_color "$1" 999 759 1 1 "$XS_DESKTOP" 2)" -eq 0 ] && break
    done
    convert "$1" -crop 995x755+0+0 +repage -bordercolor "$XS_DESKTOP" -border 1 -fuzz 2% -trim \
        -format '%[fx:page.x - 1] %[fx:page.y - 1] %w %h' info:
}

xs_stop() {
    # A program that ended by itself is no failure of the session.
    [ -n "${XS_PROGRAM:-}" ] && kill "$XS_PROGRAM" 2>/dev/null || true
    [ -n "${XS_WESTON:-}" ] && kill "$XS_WESTON" 2>/dev/null || true
    [ -n "${XS_WESTON_INI:-}" ] && rm -f "$XS_WESTON_INI" "$XS_WESTON_INI.log"
    XS_WESTON=
    XS_WESTON_INI=
    [ -n "${XS_XVFB:-}" ] && kill "$XS_XVFB" 2>/dev/null || true
    [ -n "${XS_RUNTIME:-}" ] && rm -rf "$XS_RUNTIME"
    XS_PROGRAM=
    XS_XVFB=
    XS_RUNTIME=
    return 0
}
