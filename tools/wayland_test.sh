#!/usr/bin/env bash
# Each program on a Wayland desktop (weston) through Qt's own Wayland platform: it tells its
# application id, draws its window, answers a click and ends when its window is closed.
# wayland_test.sh XSESSION BINDIR RUNDIR PROGRAM CLICK CHANGES [PROGRAM CLICK CHANGES]...
# Each program comes with the control to click and the control whose pixels that changes (its
# fr_add_program's CLICK and CHANGES); where they lie comes from its table of controls.
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
xs_start_wayland

# Qt draws the window's decorations itself on weston: 3 pixels at the sides, a 30-pixel title.
left=3
top=30

passed=0
while [ $# -ge 3 ]; do
    program=$1 click=$2 changes=$3
    shift 3
    # Its table of controls comes from its window, built in its run folder as it runs.
    cd "$rundir/$program"
    xs_controls "$bindir/$program"
    read -r _ _ cw ch <<<"$(xs_rect Form1)"
    log=$(mktemp)
    before=$(mktemp --suffix=.png)
    after=$(mktemp --suffix=.png)
    (cd "$rundir/$program" && WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland exec "$bindir/$program") 2>"$log" &
    XS_PROGRAM=$!
    xs_until 100 0.1 grep -q 'wl_surface@[0-9]*\.commit' "$log" || true
    sleep 1
    grep -q "set_app_id(\"$program\")" "$log" || fail "$program: no application id $program: $(grep -v "^\[" "$log" | head -n 3)"
    read -r x y w h <<<"$(xs_wayland_window "$before")"
    [ "$w" -ge "$cw" ] && [ "$h" -ge "$ch" ] || fail "$program: no window of its $cw x $ch on the desktop ($w x $h)"
    cx=$((x + left))
    cy=$((y + top))
    [ "$(xs_colors "$before" "$cx" "$cy" "$cw" "$ch")" -gt 3 ] || fail "$program: its window is blank"

    read -r px py pw ph <<<"$(xs_rect "$click")"
    read -r rx ry rw rh <<<"$(xs_rect "$changes")"
    xs_wayland_point $((cx + px + pw / 2)) $((cy + py + ph / 2))
    xdotool mousedown 1 sleep 0.15 mouseup 1
    sleep 0.8
    xs_wayland_window "$after" >/dev/null
    crop="${rw}x${rh}+$((cx + rx))+$((cy + ry))"
    convert "$before" -crop "$crop" +repage "$before.crop.png"
    convert "$after" -crop "$crop" +repage "$after.crop.png"
    # compare says 0 for the same pixels, 1 for others, 2 when it cannot compare.
    status=0
    compare -metric AE "$before.crop.png" "$after.crop.png" null: 2>/dev/null || status=$?
    [ "$status" -ne 0 ] || fail "$program: the click on $click changed nothing in $changes"
    [ "$status" -eq 1 ] || fail "$program: cannot compare the screenshots of $changes"
    xs_running || fail "$program ended on the click on $click"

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
    rm -f "$log" "$before" "$after" "$before.crop.png" "$after.crop.png"
    echo "$program runs on Wayland"
    passed=$((passed + 1))
done
[ $# -eq 0 ] || fail "arguments left over, not PROGRAM CLICK CHANGES: $*"
echo "wayland: $passed passed, 0 failed"
