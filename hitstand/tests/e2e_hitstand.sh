#!/usr/bin/env bash
# The real hitstand under Xvfb: draw a card, let the computer play, look at the window; then
# the same with the user's own cards, larger than their places.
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

# The user's own cards of 200 x 300: the computer's places take that size and lie over the
# verdict, the computer's total and its words, and the top of "Еще раз", which stay above them.
big=$(mktemp -d)
cp -r "$2"/. "$big"
"$(dirname "$1")/cardgen" "$big/карты" 200 300 2>/dev/null || fail "cardgen could not draw the large cards"
cd "$big"
xs_launch "$1"
xs_click_on Button 'Брать карту'
xs_click_on Button 'Бери Себе'
xs_screenshot "$shot"
read -r cx cy _ _ <<<"$(xs_rect 'Image2(0)')"
[ "$(xs_count_color "$shot" "$cx" "$cy" 200 300 '#ffffff' 3)" -gt 20000 ] || fail "no 200 x 300 card in Image2(0)"
for label in Label2 Label3 Label4 Label5; do
    card=$(($(xs_count_color "$shot" $(xs_rect $label) '#ffffff' 3) + $(xs_count_color "$shot" $(xs_rect $label) '#006e32' 3)))
    [ "$card" -eq 0 ] || fail "a card lies over $label ($card of its pixels)"
done
[ "$(xs_count_color "$shot" $(xs_rect Label2) '#000000' 25)" -gt 150 ] || fail "no verdict to read in Label2"
[ "$(xs_count_color "$shot" $(xs_rect Label3) '#000000' 25)" -gt 40 ] || fail "no total to read in Label3"
# A click on "Еще раз" where the first card lies over its place starts a new game.
read -r bx by bw bh <<<"$(xs_rect Command4)"
left=$((cx > bx ? cx : bx)) right=$((cx + 200 < bx + bw ? cx + 200 : bx + bw))
top=$((cy > by ? cy : by)) bottom=$((cy + 300 < by + bh ? cy + 300 : by + bh))
[ "$left" -lt "$right" ] && [ "$top" -lt "$bottom" ] || fail "the first card does not reach Command4"
xs_click $(((left + right) / 2)) $(((top + bottom) / 2))
xs_screenshot "$shot"
[ "$(xs_count_color "$shot" $(xs_rect Label2) '#000000' 25)" -eq 0 ] || fail "Еще раз, clicked where a card lay, started no new game"
[ "$(xs_count_color "$shot" "$cx" "$cy" 200 $((by - cy)) '#ffffff' 3)" -eq 0 ] || fail "the computer's cards still show after Еще раз"
xs_running || fail "hitstand ended with the large cards"
if grep -q warning "$XS_LOG"; then fail "warnings with the large cards: $(cat "$XS_LOG")"; fi
rm -rf "$shot" "$big"
echo "hitstand end-to-end: 2 passed, 0 failed"
