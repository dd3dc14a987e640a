#!/usr/bin/env bash
# The real parabola under Xvfb: type A = 1, B = -3, C = 2, solve, plot, look at the window.
set -euo pipefail
source "$3"
xs_begin "$1" "$2"
before=$(mktemp --suffix=.png)
shot=$(mktemp --suffix=.png)
xs_screenshot "$before"

xs_click_on EditableText 'Коэффициент А'; xs_type 1
xs_click_on EditableText 'Коэффициент В'; xs_key minus; xs_type 3
xs_click_on EditableText 'Коэффициент С'; xs_type 2
xs_click_on Button 'Решить'
xs_click_on Button 'график'
xs_screenshot "$shot"
xs_running || fail "parabola ended"

# Label1 and Label2: purple digits on light blue.
for label in Label1 Label2; do
    [ "$(xs_count_color "$shot" $(xs_rect $label) '#c000c0' 20)" -gt 10 ] || fail "no root in $label"
done
# Picture1's inside, within its 2-pixel border, is 309 x 397 pixels, from (-4, 10) at its
# top-left corner to (4, -10) at its bottom-right one, so x = 0 is its column 154 and y = 0 its
# row 198. red X Y W H counts the red pixels of a rectangle placed so inside it.
inside=$(xs_rect Picture1 2)
read -r px py pw ph <<<"$inside"
red() { xs_count_color "$shot" $((px + $1)) $((py + $2)) "$3" "$4" '#ff0000' 20; }
all_red=$(xs_count_color "$shot" $(xs_rect Form1) '#ff0000' 20)
[ "$all_red" -gt 300 ] || fail "too few red points"
[ "$(red 0 0 "$pw" "$ph")" -eq "$all_red" ] || fail "red outside the drawing area"
# y = x² - 3x + 2 meets y = 2 at x = 0 and x = 3, has its vertex at (1.5, -0.25), and is
# above the area near x = -2.
[ "$(red 152 156 5 5)" -gt 0 ] || fail "no point at (0, 2)"
[ "$(red 268 156 5 5)" -gt 0 ] || fail "no point at (3, 2)"
[ "$(red 209 201 5 5)" -gt 0 ] || fail "no point at the vertex"
[ "$(red 74 0 7 "$ph")" -eq 0 ] || fail "points above the area were drawn"
# The axes cross at column 154 and row 198 in the foreground color.
[ "$(xs_count_color "$shot" "$px" $((py + 198)) "$pw" 1 '#000000' 30)" -gt 250 ] || fail "no x axis"
[ "$(xs_count_color "$shot" $((px + 154)) "$py" 1 "$ph" '#000000' 30)" -gt 330 ] || fail "no y axis"
# Hidden and shown again, the window repaints the same drawing. Only the part left of the
# buttons is compared: mapped again with no window manager, the window is no longer active,
# and the focused "график" shows no focus then.
xdotool windowunmap --sync "$XS_WIN"; sleep 0.3
xdotool windowmap --sync "$XS_WIN"; sleep 0.5
again=$(mktemp --suffix=.png)
xs_screenshot "$again"
read -r _ _ _ height <<<"$(xs_rect Form1)"
read -r left _ <<<"$(xs_rect Command2)"
convert "$shot" -crop "${left}x$height+0+0" +repage "$before.left.png"
convert "$again" -crop "${left}x$height+0+0" +repage "$again.left.png"
compare -metric AE "$before.left.png" "$again.left.png" null: >/dev/null 2>&1 || fail "the drawing changed after hiding: $again"
rm -f "$again" "$again.left.png" "$before.left.png"
# Before plotting the area was empty.
[ "$(xs_colors "$before" $inside)" -eq 1 ] || fail "the drawing area was not empty at start"
if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi
rm -f "$before" "$shot"
echo "parabola end-to-end: 1 passed, 0 failed"
