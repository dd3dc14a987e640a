#!/usr/bin/env bash
# Each program at twice the scale (QT_SCALE_FACTOR=2) on a 1280 x 1024 screen with a window
# manager (openbox): its window, frame and title bar included, lies within the screen; where the
# form is larger than the screen (wildlife's width, parabola's height), the window takes the
# screen and the client area scrolls: Tab to the last control in tab order brings it into view.
# screen_fit_test.sh XSESSION BINDIR RUNDIR PROGRAM...
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
XS_LOG=$(mktemp)

passed=0
for program in "$@"; do
    cd "$rundir/$program"
    # A display and openbox on it; a display that another test's ending server took along on a
    # busy machine is made again.
    for attempt in 1 2 3; do
        xs_start
        openbox --sm-disable >"$XS_SCRATCH/openbox.log" 2>&1 &
        wm=$!
        xs_until 300 0.1 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' && break
        [ "$attempt" -lt 3 ] || fail "openbox did not start: $(tail -n 3 "$XS_SCRATCH/openbox.log")"
        xs_end "$wm"
        xs_stop
    done
    QT_SCALE_FACTOR=2 xs_launch "$bindir/$program"
    sleep 1
    # The window, and the frame openbox puts around it (_NET_FRAME_EXTENTS: left, right, top,
    # bottom), where they lie on the screen.
    read -r x y w h < <(xwininfo -id "$XS_WIN" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    read -r left right top bottom < <(xprop -id "$XS_WIN" _NET_FRAME_EXTENTS | awk -F ' = ' '{ gsub(",", ""); print $2 }')
    [ -n "$bottom" ] || fail "$program's window has no frame from openbox"
    x=$((x - left)) y=$((y - top)) w=$((w + left + right)) h=$((h + top + bottom))
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ] ||
        fail "$program's window at twice the scale lies at $x,$y, $w x $h with its frame: beyond the 1280 x 1024 screen"
    # Tab round to the last control that takes the focus: the screenshot changes where it shows.
    stops=$("$bindir/${program}_controls" | awk -F '\t' '$2 ~ /^(Button|EditableText|RadioButton|List|Canvas)$/' | wc -l)
    before=$XS_SCRATCH/$program.before.png after=$XS_SCRATCH/$program.after.png
    xs_screenshot "$before"
    for i in $(seq 2 "$stops"); do xdotool key Tab; sleep 0.2; done
    sleep 0.5
    xs_screenshot "$after"
    [ "$(compare -metric AE "$before" "$after" null: 2>&1 || true)" != 0 ] || fail "$program: Tab to its last control changed nothing that shows"
    xs_running || fail "$program ended"
    if grep -q . "$XS_LOG"; then fail "$program: standard error: $(cat "$XS_LOG")"; fi
    echo "$program at twice the scale: $w x $h with its frame at $x,$y"
    xs_end "$wm"
    xs_stop
    passed=$((passed + 1))
done
echo "windows within the screen at twice the scale: $passed passed, 0 failed"
