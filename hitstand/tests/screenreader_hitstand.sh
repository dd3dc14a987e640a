#!/usr/bin/env bash
# hitstand with Orca and the keyboard alone: each card drawn says the card (when it is not the
# last one's again) and the new total, and the verdict when there is one; "Бери Себе" says the
# computer's totals as printed and its verdict; flat review reads the printed column. The cards
# are random: what is said is checked against the game's rules.
set -uo pipefail
source "$3"
source "$4"
sr_begin "$1" "$2" || exit 1

# The focus starts in Text1, the card's count; Tab goes to "Брать карту".
sr_expect Tab 'Брать карту' || exit 1
total=0 card=0 verdict=
while [ -z "$verdict" ] && [ "$total" -lt 17 ]; do
    sr_expect Return 'Всего очков: [0-9]+' || exit 1
    said=$(sr_since)
    new=$(grep -Eo 'Всего очков: [0-9]+' <<<"$said" | grep -Eo '[0-9]+$')
    drawn=$((new - total))
    [ "$drawn" -ge 2 ] && [ "$drawn" -le 13 ] || fail "a card of $drawn points: $said"
    if [ "$drawn" -ne "$card" ]; then
        grep -Eq "(^| )$drawn\. Всего очков: $new" <<<"$said" || fail "the card $drawn was not said first: $said"
    else
        ! grep -Eq "(^| )$drawn\. Всего" <<<"$said" || fail "the card $drawn was said though Text1 did not change: $said"
    fi
    total=$new card=$drawn
    [ "$total" -eq 21 ] && verdict='Ты выиграл!'
    [ "$total" -gt 21 ] && verdict='Ты проиграл!'
    if [ -n "$verdict" ]; then
        grep -Fq "Всего очков: $total. $verdict" <<<"$said" || fail "no '$verdict' after the total: $said"
    else
        ! grep -Eq 'выиграл|проиграл' <<<"$said" || fail "a verdict at $total: $said"
    fi
done

# Tab passes Text2 ("Всего очков:", its text chosen) to "Бери Себе".
sr_expect Tab 'Всего очков:' || exit 1
sr_expect Tab 'Бери Себе' || exit 1
sr_press Return
sr_wait_for '[0-9]' 30 || fail "the computer's turn was not said: $(sr_since)"
sr_settle
said=$(sr_since)
# The totals as printed, each a card more, up to the one the verdict is on.
totals=$(sed -E 's/^return //; s/ ?(Ты выиграл!|Я выиграл!!!).*//' <<<"$said" | grep -Eo '[0-9]+')
last=0
for t in $totals; do
    step=$((t - last))
    [ "$step" -ge 2 ] && [ "$step" -le 13 ] || fail "the computer's totals go from $last to $t: $said"
    last=$t
done
dealer=$last
[ "$dealer" -ge 16 ] || fail "the computer stopped at $dealer: $said"
if [ "$dealer" -gt 21 ] || { [ "$dealer" -lt 21 ] && [ "$total" -gt "$dealer" ]; }; then
    expected='Ты выиграл!'
else
    expected='Я выиграл!!!'
fi
if [ "$expected" = "$verdict" ]; then
    # Label2 already says it: nothing changed there, and nothing is said.
    ! grep -Fq "$expected" <<<"$said" || fail "the unchanged verdict was said again: $said"
else
    grep -Fq "$dealer. $expected" <<<"$said" || fail "no '$expected' after the computer's $dealer: $said"
fi
sr_said_once "(^| )$dealer([. ]|$)" || exit 1 # printed, and in Label3: once

# Flat review, from the last line up to the top, meets every printed total in turn.
sr_press KP_Up
for i in $(seq 1 14); do
    xdotool key KP_Home
    sleep 0.3
done
sr_settle
review=$(sr_since)
expect=$(tr '\n' ' ' <<<"$totals" | awk '{ for (i = NF; i > 0; i--) printf "%s ", $i }')
# The words of the review that are whole numbers, in turn. What was said comes joined by single
# spaces, and Orca 48 reads a column of numbers as one word a line: a pattern that takes the
# space on each side of a number would meet only every other one of them.
found=$(tr ' ' '\n' <<<"$review" | grep -Ex '[0-9]+' | tr '\n' ' ')
grep -Eq -- " $(sed 's/ *$//; s/ / (.* )?/g' <<<"$expect") " <<<" $found" || fail "flat review did not meet the totals $expect in: $review"

# A new game: the card and the total are 0 again, the verdict is cleared.
sr_expect "Tab Tab" 'Еще раз' || exit 1
sr_expect Return "0\. Всего очков: 0" || exit 1
xs_running || fail "hitstand ended"
[ -z "$(sr_program_errors)" ] || fail "standard error: $(sr_program_errors)"
echo "--- the game as Orca spoke it:"
cat "$SR_SPOKEN"
echo "hitstand with a screen reader: 1 passed, 0 failed"
