# A virtual display for starting a program, clicking it and looking at it. Sourced by ./run
# and by the end-to-end tests. Coordinates are pixels inside the program's window.
#
# Nothing outlives the script that sources this: every temporary file it or its tools make
# (TMPDIR points there), and its session's home and runtime folder, lie in one scratch folder,
# removed at its end, and every display, compositor and program started here is ended then.
# When the script fails and XS_KEEP names a folder, the scratch folder (its screenshots and
# logs) is moved there instead, for a look.

# xs_at_exit COMMAND: runs COMMAND when the script ends, however it ends, after the commands
# registered later and before those registered earlier. An EXIT trap the script set itself
# before is kept, as the first one registered.
XS_AT_EXIT=()
xs_at_exit() {
    local current
    current=$(trap -p EXIT)
    if [ -n "$current" ] && [ "$current" != "trap -- '_xs_exit' EXIT" ]; then
        eval "set -- $current"
        XS_AT_EXIT+=("$3")
    fi
    XS_AT_EXIT+=("$1")
    trap _xs_exit EXIT
}
_xs_exit() {
    XS_STATUS=$?
    local i
    for ((i = ${#XS_AT_EXIT[@]} - 1; i >= 0; i--)); do
        eval "${XS_AT_EXIT[i]}" || true
    done
    exit "$XS_STATUS"
}
# A signal ends the script through its EXIT commands too.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

XS_SCRATCH=$(mktemp -d)
export TMPDIR=$XS_SCRATCH
# A subshell that starts a session of its own ends that session; the scratch folder belongs to
# the script.
XS_SCRATCH_OWNER=$BASHPID
_xs_scratch_end() {
    [ "$BASHPID" = "$XS_SCRATCH_OWNER" ] || return 0
    if [ "$XS_STATUS" -ne 0 ] && [ -n "${XS_KEEP:-}" ]; then
        local kept
        mkdir -p "$XS_KEEP"
        kept=$(mktemp -d "$XS_KEEP/$(basename "$0" .sh).XXXXXX")
        mv "$XS_SCRATCH"/* "$kept"/ 2>/dev/null || true
        echo "this test's temporary files are kept in $kept"
    fi
    rm -rf "$XS_SCRATCH"
}
xs_at_exit _xs_scratch_end

# xs_end PID: ends that process, as kindly as it will go, and waits until it is gone.
xs_end() {
    local pid=$1 i stat
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 1 50); do
        # Gone, or a child of ours that has ended and waits to be reaped.
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) || break
        stat=${stat##*) }
        [ "${stat%% *}" = Z ] && break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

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

# xs_end_strays: ends every process the session started that still runs, its programs'
# own children too (such as the D-Bus session that libdbus starts for an X display, which
# outlives the program); they carry XS_SESSION in their environment.
xs_end_strays() {
    local e pid entry
    for e in /proc/[0-9]*/environ; do
        pid=${e#/proc/}
        pid=${pid%/environ}
        while IFS= read -r -d '' entry; do
            if [ "$entry" = "XS_SESSION=$XS_SCRATCH" ]; then
                xs_end "$pid"
                break
            fi
        done 2>/dev/null <"$e" || true # a process may end while it is looked at
    done
}

xs_start() {
    # Registered before anything starts, so that a failed start leaves nothing either.
    [ -n "${XS_STOP_REGISTERED:-}" ] || xs_at_exit xs_stop
    XS_STOP_REGISTERED=1
    export XS_SESSION=$XS_SCRATCH
    # A session of its own, as a desktop login would give: Qt wants a private runtime folder,
    # and what the session's programs leave in it goes with it.
    XS_RUNTIME=$(mktemp -d)
    export XDG_RUNTIME_DIR=$XS_RUNTIME
    # And a home of its own, set before anything starts (the buses pass theirs on to what they
    # start: at-spi, dconf): what the session's processes keep in a home, such as dconf's
    # settings, Mesa's shader cache or fontconfig's, goes with the scratch folder, never into
    # the user's.
    XS_HOME=$(mktemp -d)
    export HOME=$XS_HOME XDG_CONFIG_HOME=$XS_HOME/.config XDG_CACHE_HOME=$XS_HOME/.cache \
        XDG_DATA_HOME=$XS_HOME/.local/share XDG_STATE_HOME=$XS_HOME/.local/state
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
    # And a session bus, where it lies for a login. Without one, libdbus starts a bus of its
    # own for the display, which outlives the session, and Qt 6.8's X11 platform leaves its
    # desktop-portal query unanswered, which the leak checker reports.
    if command -v dbus-daemon >/dev/null; then
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$XS_RUNTIME/bus" >/dev/null 2>&1 &
        XS_DBUS=$!
        xs_until 100 0.05 test -S "$XS_RUNTIME/bus" || true
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$XS_RUNTIME/bus"
    fi
    # Xvfb picks a free display itself and writes its number, so tests in parallel never share one
    # (with FR_DISPLAY, the first free one from that number up: on a machine shared with others,
    # a range of numbers of its own); a server that ends at once (another test's server going
    # away on the same number at that moment) is started again.
    if [[ ! "${FR_DISPLAY:-0}" =~ ^[0-9]+$ ]]; then
        echo "FR_DISPLAY must be a display number, such as 100, not \"$FR_DISPLAY\"" >&2
        xs_stop
        return 1
    fi
    local attempt
    for attempt in 1 2 3; do
        _xs_start_xvfb && return 0
        [ -z "${XS_XVFB:-}" ] || xs_end "$XS_XVFB"
        XS_XVFB=
    done
    echo "cannot start Xvfb" >&2
    xs_stop
    return 1
}
_xs_start_xvfb() {
    if [ -z "${FR_DISPLAY:-}" ]; then
        _xs_xvfb || return 1
    else
        local n
        for ((n = FR_DISPLAY; n < FR_DISPLAY + 200; n++)); do
            # A number in use has a lock file, or its Xvfb ends at once.
            [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || ! _xs_xvfb ":$n" || break
        done
        [ -n "${XS_XVFB:-}" ] || return 1
    fi
    # ./test checks at its end that no display of its run is left (its lock file names Xvfb).
    [ -z "${XS_LEDGER:-}" ] || echo "${DISPLAY#:} $XS_XVFB" >>"$XS_LEDGER"
    xs_until 50 0.1 eval 'xdpyinfo >/dev/null 2>&1' || true
    kill -0 "$XS_XVFB" 2>/dev/null && xdpyinfo >/dev/null 2>&1
}

# _xs_xvfb [:N]: Xvfb on that display, or on a free one that it picks, with XS_XVFB and DISPLAY
# once it has written its number; fails when it ended before (its display taken).
_xs_xvfb() {
    local numberFile
    numberFile=$(mktemp)
    Xvfb "$@" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    XS_XVFB=$!
    xs_until 100 0.05 _xs_told_or_gone "$numberFile" "$XS_XVFB" || true
    export DISPLAY=":$(head -n 1 "$numberFile")"
    rm -f "$numberFile"
    [ "$DISPLAY" = ":" ] || return 0
    xs_end "$XS_XVFB"
    XS_XVFB=
    return 1
}
# _xs_told_or_gone FILE PID: FILE holds something, or PID has ended (gone, or waiting to be reaped).
_xs_told_or_gone() {
    local stat
    [ -s "$1" ] && return 0
    stat=$(cat "/proc/$2/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# xs_launch BINARY: starts it in the current folder; its standard error goes to $XS_LOG. Its
# window is the one its process shows.
xs_launch() {
    XS_LOG=${XS_LOG:-$(mktemp)}
    xs_end_program
    "$1" 2>"$XS_LOG" >/dev/null &
    XS_PROGRAM=$!
    XS_WIN=$(timeout 20 xdotool search --sync --onlyvisible --pid "$XS_PROGRAM" | head -n 1) || true
    if [ -z "$XS_WIN" ]; then
        if xs_running; then
            echo "$1 showed no window within 20 s" >&2
        else
            local status=0
            wait "$XS_PROGRAM" || status=$?
            XS_PROGRAM=
            echo "$1 ended with status $status before it showed a window: $(head -n 5 "$XS_LOG")" >&2
        fi
        return 1
    fi
    sleep 0.5
}

# xs_begin BINARY RUNDIR: a virtual display with the program started in its run folder, and
# the table of its controls read (xs_controls).
xs_begin() {
    cd "$2"
    xs_start
    xs_controls "$1"
    xs_launch "$1"
}

# xs_controls BINARY: the table of the program's controls, from BINARY_controls, which the build
# makes beside each program (formruntime/testsupport/controlsmain.cpp): for each control its
# table name, its role and name for a screen reader, and its place in the window.
xs_controls() {
    XS_CONTROLS=$(mktemp)
    if ! "$1_controls" >"$XS_CONTROLS" 2>"$XS_CONTROLS.err"; then
        echo "$1_controls could not tell the program's controls: $(head -n 5 "$XS_CONTROLS.err")" >&2
        return 1
    fi
}

# xs_rect NAME [INSET]: "X Y W H" of the control of that table name, in pixels of the window;
# with INSET, that many pixels inside its edge (its border).
xs_rect() {
    awk -F '\t' -v name="$1" -v inset="${2:-0}" '$1 == name {
            print $4 + inset, $5 + inset, $6 - 2 * inset, $7 - 2 * inset; found = 1; exit }
        END { exit !found }' "$XS_CONTROLS" || { echo "no control $1 in the window" >&2; return 1; }
}

# xs_named ROLE NAME: the table name of the one control that a screen reader knows by that role
# and name, such as "Button Вычислить!" or "EditableText Число 2".
xs_named() {
    awk -F '\t' -v role="$1" -v said="$2" '$2 == role && $3 == said { found++; name = $1 }
        END { if (found == 1) print name; exit found != 1 }' "$XS_CONTROLS" ||
        { echo "not one control $1 \"$2\" in the window" >&2; return 1; }
}

# xs_click_on ROLE NAME: clicks the middle of that control.
xs_click_on() {
    local name x y w h
    name=$(xs_named "$1" "$2") || return 1
    read -r x y w h <<<"$(xs_rect "$name")"
    xs_click $((x + w / 2)) $((y + h / 2))
}

# fail MESSAGE: the test ends there, failed; with XS_KEEP its screenshots and logs are kept.
fail() { echo "FAIL: $*"; exit 1; }

xs_click() { xdotool mousemove --window "$XS_WIN" "$1" "$2" click 1; sleep 0.4; }
xs_type() { xdotool type --delay 20 "$1"; sleep 0.2; }
xs_key() { xdotool key "$@"; sleep 0.3; }
xs_screenshot() { import -window "$XS_WIN" "$1"; }
xs_running() { kill -0 "$XS_PROGRAM" 2>/dev/null; }
# xs_end_program: ends the program xs_launch started, if it still runs.
xs_end_program() {
    [ -z "${XS_PROGRAM:-}" ] || xs_end "$XS_PROGRAM"
    XS_PROGRAM=
}

# xs_count_color FILE X Y W H COLOR [FUZZ%]: how many pixels of the rectangle have that color.
# Compared with a plain rectangle of that color, so white pixels never count as a match.
xs_count_color() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -alpha off \( +clone -fill "$6" -colorize 100 \) \
        -fuzz "${7:-12}%" -metric AE -compare -format '%[fx:w*h] %[distortion]' info: | awk '{ print $1 - $2 }'
}

# xs_colors FILE X Y W H: how many different colors the rectangle holds.
xs_colors() { convert "$1" -crop "$4x$5+$2+$3" +repage -format '%k' info:; }

# xs_icon_share RRGGBB: what per cent of the pixels of the window's first icon (_NET_WM_ICON)
# are opaque and of that color.
xs_icon_share() {
    xprop -id "$XS_WIN" -notype 32c _NET_WM_ICON | tr -d ',' | awk -v want=$((0xff000000 + 0x$1)) '
        { w = $3; h = $4; n = 0; for (i = 5; i < 5 + w * h && i <= NF; i++) if ($i == want) n++; print w * h ? int(100 * n / (w * h)) : 0 }'
}

# xs_start_wayland: a Wayland desktop on the virtual display: weston draws into a window of
# its own there, so xdotool clicks into it and import sees it. WAYLAND_DISPLAY names it,
# XS_OUTPUT is weston's window; its background is one color, XS_DESKTOP.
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
    xs_end_program
    [ -z "${XS_WESTON:-}" ] || xs_end "$XS_WESTON"
    [ -z "${XS_WESTON_INI:-}" ] || rm -f "$XS_WESTON_INI" "$XS_WESTON_INI.log"
    XS_WESTON=
    XS_WESTON_INI=
    [ -z "${XS_DBUS:-}" ] || xs_end "$XS_DBUS"
    [ -z "${XS_XVFB:-}" ] || xs_end "$XS_XVFB"
    xs_end_strays
    XS_DBUS=
    if [ -n "${XS_RUNTIME:-}" ]; then
        rm -rf "$XS_RUNTIME"
        unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
    fi
    XS_XVFB=
    XS_RUNTIME=
    return 0
}
