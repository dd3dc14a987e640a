#!/usr/bin/env bash
# The real hitstand under Xvfb: draw a card, let the computer play, look at the window.
set -euo pipefail
source "$3"
xs_begin "$1" "$2"
shot=$(mktemp --suffix=.png)

# Pixels are twips / 15: Command1 at (840, 3720) 1815 x 855, Command2 at (960, 4800) 1695 x 855.
xs_click 116 276
xs_click 120 348
xs_screenshot "$shot"

fail() { echo "FAIL: $*"; echo "screenshot: $shot"; exit 1; }
xs_running || fail "hitstand ended"
# Image1 (64, 8) 105 x 145 shows a card face stretched: mostly white, with the value's ink.
white=$(xs_count_color "$shot" 65 9 103 143 '#ffffff' 3)
[ "$white" -gt 6000 ] || fail "no card in Image1 ($white white pixels)"
# Image2(0) (248, 128) shows the computer's first card at its own 81 x 121 pixels.
white=$(xs_count_color "$shot" 248 128 81 121 '#ffffff' 3)
[ "$white" -gt 4000 ] || fail "no card in Image2(0) ($white white pixels)"
# Its right neighbour starts 7 pixels later, so the 81-pixel card ends before 336.
cloth=$(xs_count_color "$shot" 248 128 81 121 '#006e32' 3)
[ "$cloth" -gt 0 ] || fail "Image2(0) does not show the card's own corners"
# The verdict line and the computer's total were written.
[ "$(xs_colors "$shot" 256 328 305 41)" -gt 2 ] || fail "no verdict in Label2"
[ "$(xs_colors "$shot" 408 264 81 33)" -gt 2 ] || fail "no total in Label3"
if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi
rm -f "$shot"
echo "hitstand end-to-end: 1 passed, 0 failed"
