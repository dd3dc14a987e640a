#!/usr/bin/env bash
# The real parabola under Xvfb: type A = 1, B = -3, C = 2, solve, plot, look at the window.
set -euo pipefail
source "$3"
xs_begin "$1" "$2"
before=$(mktemp --suffix=.png)
shot=$(mktemp --suffix=.png)
fail() { echo "FAIL: $*"; echo "screenshots: $before $shot"; exit 1; }
xs_screenshot "$before"

# Pixels are twips / 15. Text boxes at (32, 40), (144, 40), (264, 40), 41 high; Command1 at
# (408, 24) 81 x 41; Command2 at (384, 408) 105 x 33.
xs_click 68 60;  xs_type 1
xs_click 188 60; xs_key minus; xs_type 3
xs_click 300 60; xs_type 2
xs_click 448 44
xs_click 436 424
xs_screenshot "$shot"
xs_running || fail "parabola ended"

# Label1 and Label2 (128, 96) and (128, 128), 145 x 25: purple digits on light blue.
for y in 96 128; do
    [ "$(xs_count_color "$shot" 128 $y 145 25 '#c000c0' 20)" -gt 10 ] || fail "no root in the label at y = $y"
done
# Picture1's inside starts at (26, 178) and is 309 x 397, from (-4, 10) at its top-left corner
# to (4, -10) at its bottom-right one, so x = 0 is column 180 and y = 0 row 376 on the window.
red() { xs_count_color "$shot" "$@" '#ff0000' 20; }
[ "$(red 0 0 574 608)" -gt 300 ] || fail "too few red points"
[ "$(red 26 178 309 397)" -eq "$(red 0 0 574 608)" ] || fail "red outside the drawing area"
# y = x² - 3x + 2 meets y = 2 at x = 0 and x = 3, has its vertex at (1.5, -0.25), and is
# above the area near x = -2.
[ "$(red 178 334 5 5)" -gt 0 ] || fail "no point at (0, 2)"
[ "$(red 294 334 5 5)" -gt 0 ] || fail "no point at (3, 2)"
[ "$(red 235 379 5 5)" -gt 0 ] || fail "no point at the vertex"
[ "$(red 100 178 7 397)" -eq 0 ] || fail "points above the area were drawn"
# The axes cross at (180, 376) in the foreground colour.
[ "$(xs_count_color "$shot" 26 376 309 1 '#000000' 30)" -gt 250 ] || fail "no x axis"
[ "$(xs_count_color "$shot" 180 178 1 397 '#000000' 30)" -gt 330 ] || fail "no y axis"
# Hidden and shown again, the window repaints the same drawing. Only the left part is compared:
# mapped again with no window manager, the window is no longer active, and the focused
# "график" shows no focus then.
xdotool windowunmap --sync "$XS_WIN"; sleep 0.3
xdotool windowmap --sync "$XS_WIN"; sleep 0.5
again=$(mktemp --suffix=.png)
xs_screenshot "$again"
convert "$shot" -crop 360x608+0+0 +repage "$before.left.png"
convert "$again" -crop 360x608+0+0 +repage "$again.left.png"
compare -metric AE "$before.left.png" "$again.left.png" null: >/dev/null 2>&1 || fail "the drawing changed after hiding: $again"
rm -f "$again" "$again.left.png" "$before.left.png"
# Before plotting the area was empty.
[ "$(xs_colors "$before" 26 178 309 397)" -eq 1 ] || fail "the drawing area was not empty at start"
if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi
rm -f "$before" "$shot"
echo "parabola end-to-end: 1 passed, 0 failed"
