#!/usr/bin/env bash
# The real fourops under Xvfb: type two numbers, choose division, calculate, look at the window.
set -euo pipefail
source "$3"
xs_begin "$1" "$2"
before=$(mktemp --suffix=.png)
after=$(mktemp --suffix=.png)

# Inside the border of Label1.
label1=$(xs_rect Label1 1)
xs_screenshot "$before"
[ "$(xs_count_color "$before" $label1 '#c00000' 15)" -eq 0 ] || fail "Label1 is not empty at start"
# The colors of the table: red heading, blue captions, light orange behind the option buttons.
[ "$(xs_count_color "$before" $(xs_rect Label6) '#ff0000' 15)" -gt 200 ] || fail "no red heading in Label6"
[ "$(xs_count_color "$before" $(xs_rect Label3) '#0000ff' 15)" -gt 40 ] || fail "no blue caption in Label3"
[ "$(xs_count_color "$before" $(xs_rect Option1) '#ffe0c0' 3)" -gt 3000 ] || fail "Option1 is not light orange"
[ "$(xs_count_color "$before" $(xs_rect Option4) '#ffe0c0' 3)" -gt 2500 ] || fail "Option4 is not light orange"

# With no window manager on the display, the window is given the keyboard as one would give it.
# The focus starts in Text1, so the first number goes straight in.
xdotool windowfocus --sync "$XS_WIN"
xs_type 7
xs_click_on EditableText 'Число 2'
xs_type 2
xs_click_on RadioButton 'Деление (/)'
xs_click_on Button 'Вычислить!'
xs_screenshot "$after"

xs_running || fail "fourops ended"
ink=$(xs_count_color "$after" $label1 '#c00000' 15)
[ "$ink" -gt 60 ] || fail "no dark red result in Label1 ($ink pixels)"
# "3,5" is short: it stays in the left 100 pixels of the label, in the table's size.
read -r x y w h <<<"$label1"
[ "$(xs_count_color "$after" $((x + 100)) "$y" $((w - 100)) "$h" '#c00000' 15)" -eq 0 ] || fail "the result in Label1 is wider than 3,5"
[ "$(xs_count_color "$after" $(xs_rect Text1) '#c00000' 15)" -gt 20 ] || fail "no dark red 7 in Text1"

xs_click_on Button 'Выход!'
status=0
timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "fourops did not end on Выход!"
wait "$XS_PROGRAM" || status=$?
[ "$status" -eq 0 ] || fail "fourops ended with status $status"
if grep -q . "$XS_LOG"; then fail "standard error: $(cat "$XS_LOG")"; fi
rm -f "$before" "$after"
echo "fourops end-to-end: 1 passed, 0 failed"
