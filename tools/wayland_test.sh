#!/usr/bin/env bash
# Each program on a Wayland desktop (weston) through Qt's own Wayland platform: it tells its
# application id, draws its window, answers a click and ends when its window is closed.
# wayland_test.sh XSESSION BINDIR RUNDIR PROGRAM...
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
fail() { echo "FAIL: $*"; exit 1; }
xs_start_wayland

# Where to click, in pixels of the window's client area (twips / 15), and the rectangle that the
# click changes: hitstand draws a card into Image1, wildlife shows the tigers, parabola plots into
# Picture1, fourops checks Option1.
declare -A click=([hitstand]="116 276" [wildlife]="60 190" [parabola]="436 424" [fourops]="248 131")
declare -A changes=([hitstand]="64 8 105 145" [wildlife]="192 168 161 193" [parabola]="24 176 313 401" [fourops]="160 112 177 38")
# Qt draws the window's decorations itself on weston: 3 pixels at the sides, a 30-pixel title.
left=3
top=30

passed=0
for program in "$@"; do
    log=$(mktemp)
    before=$(mktemp --suffix=.png)
    after=$(mktemp --suffix=.png)
    (cd "$rundir/$program" && WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland exec "$bindir/$program") 2>"$log" &
    XS_PROGRAM=$!
    xs_until 100 0.1 grep -q 'wl_surface@[0-9]*\.commit' "$log" || true
    sleep 1
    grep -q "set_app_id(\"$program\")" "$log" || fail "$program: no application id $program: $(grep -v "^\[" "$log" | head -n 3)"
    read -r x y w h <<<"$(xs_wayland_window "$before")"
    [ "$w" -gt 300 ] && [ "$h" -gt 300 ] || fail "$program: no window on the desktop ($w x $h); $before"
    cx=$((x + left))
    cy=$((y + top))
    [ "$(xs_colors "$before" "$cx" "$cy" 200 200)" -gt 3 ] || fail "$program: its window is blank; $before"

    read -r px py <<<"${click[$program]}"
    read -r rx ry rw rh <<<"${changes[$program]}"
    xs_wayland_point $((cx + px)) $((cy + py))
    xdotool mousedown 1 sleep 0.15 mouseup 1
    sleep 0.8
    xs_wayland_window "$after" >/dev/null
    crop="${rw}x${rh}+$((cx + rx))+$((cy + ry))"
    if compare -metric AE <(convert "$before" -crop "$crop" +repage png:-) \
        <(convert "$after" -crop "$crop" +repage png:-) null: 2>/dev/null; then
        fail "$program: the click changed nothing; $before $after"
    fi
    xs_running || fail "$program ended on the click"

    # The close button of the title, 3 + 18 / 2 pixels in from the right edge.
    xs_wayland_point $((x + w - 13)) $((y + 15))
    xdotool mousedown 1 sleep 0.15 mouseup 1
    timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "$program did not end when its window was closed"
    status=0
    wait "$XS_PROGRAM" || status=$?
    [ "$status" -eq 0 ] || fail "$program ended with status $status"
    XS_PROGRAM=
    # Qt's own messages, apart from the protocol trace.
    if grep -v '^\[' "$log" | grep -q .; then fail "$program wrote: $(grep -v '^\[' "$log" | head -n 5)"; fi
    rm -f "$log" "$before" "$after"
    echo "$program runs on Wayland"
    passed=$((passed + 1))
done
echo "wayland: $passed passed, 0 failed"
