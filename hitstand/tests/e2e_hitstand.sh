#!/usr/bin/env bash
# The real hitstand under Xvfb: draw a card, let the computer play, look at the window.
set -euo pipefail
source "$3"
xs_begin "$1" "$2"
shot=$(mktemp --suffix=.png)

xs_click_on Button 'Брать карту'
xs_click_on Button 'Бери Себе'
xs_screenshot "$shot"

xs_running || fail "hitstand ended"
# Image1 shows a card face stretched: inside its border mostly white, with the value's ink.
white=$(xs_count_color "$shot" $(xs_rect Image1 1) '#ffffff' 3)
[ "$white" -gt 6000 ] || fail "no card in Image1 ($white white pixels)"
# Image2(0) shows the computer's first card at its own 81 x 121 pixels.
white=$(xs_count_color "$shot" $(xs_rect 'Image2(0)') '#ffffff' 3)
[ "$white" -gt 4000 ] || fail "no card in Image2(0) ($white white pixels)"
# Its right neighbour starts 7 pixels later, so the 81-pixel card ends before it.
cloth=$(xs_count_color "$shot" $(xs_rect 'Image2(0)') '#006e32' 3)
[ "$cloth" -gt 0 ] || fail "Image2(0) does not show the card's own corners"
# The verdict line and the computer's total were written.
[ "$(xs_colors "$shot" $(xs_rect Label2))" -gt 2 ] || fail "no verdict in Label2"
[ "$(xs_colors "$shot" $(xs_rect Label3))" -gt 2 ] || fail "no total in Label3"
if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi
rm -f "$shot"
echo "hitstand end-to-end: 1 passed, 0 failed"
