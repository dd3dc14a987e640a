#!/usr/bin/env bash
# A whole game of hitstand with Orca and the keyboard alone. Every card drawn is said with the new
# total ("7. Всего очков: 15"), also a card of the last one's count; the verdict at 21 or above,
# and again at each draw after the round is over; "Бери Себе" says the computer's totals as
# printed, its verdict, also where it is the one shown already, and its total with the captions
# beside it ("У меня 18 очков"), and so does a second turn; flat review reads the printed column
# and that line; "Еще раз" says the zeros. No table name is said anywhere. The cards are random:
# what is said is checked against the game's rules.
set -uo pipefail
source "$3"
source "$4"
sr_begin "$1" "$2" || exit 1

# The focus starts in Text1, the card's count; Tab goes to "Брать карту".
sr_expect Tab 'Брать карту' || exit 1
total=0 verdict=
while [ -z "$verdict" ]; do
    sr_expect Return 'Всего очков: [0-9]+' || exit 1
    said=$(sr_since)
    new=$(grep -Eo 'Всего очков: [0-9]+' <<<"$said" | grep -Eo '[0-9]+$')
    drawn=$((new - total))
    [ "$drawn" -ge 2 ] && [ "$drawn" -le 13 ] || fail "a card of $drawn points: $said"
    grep -Eq "(^| )$drawn\. Всего очков: $new" <<<"$said" || fail "the card $drawn was not said first: $said"
    total=$new
    [ "$total" -eq 21 ] && verdict='Ты выиграл!'
    [ "$total" -gt 21 ] && verdict='Ты проиграл!'
    if [ -n "$verdict" ]; then
        grep -Fq "Всего очков: $total. $verdict" <<<"$said" || fail "no '$verdict' after the total: $said"
    else
        ! grep -Eq 'выиграл|проиграл' <<<"$said" || fail "a verdict at $total: $said"
    fi
done

# The round is over: a draw shows the card back and writes the verdict again, which is said;
# the card and the total stay as they were, and are not.
sr_expect Return "$verdict" || exit 1
sr_said_once "$verdict" || exit 1
! grep -Eq 'Всего очков|[0-9]' <<<"$(sr_since)" || fail "a draw after the round said more than its verdict: $(sr_since)"

# judged DEALER: the verdict of the computer's turn that stopped at DEALER.
judged() {
    if [ "$1" -gt 21 ] || { [ "$1" -lt 21 ] && [ "$total" -gt "$1" ]; }; then echo 'Ты выиграл!'; else echo 'Я выиграл!!!'; fi
}

# Tab passes Text2 ("Всего очков:", its text chosen) to "Бери Себе".
sr_expect Tab 'Всего очков:' || exit 1
sr_expect Tab 'Бери Себе' || exit 1
sr_press Return
sr_wait_for 'У меня [0-9]+ очков' 30 || fail "the computer's total was not said with its captions: $(sr_since)"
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
expected=$(judged "$dealer")
# Said also where Label2 showed that verdict already.
grep -Fq "$dealer. $expected У меня $dealer очков" <<<"$said" || fail "no '$expected' and 'У меня $dealer очков' after the computer's $dealer (Label2 held '$verdict'): $said"
sr_said_once "$expected" || exit 1
verdict=$expected

# A second turn adds one card to the computer's total, prints it alone, and judges again.
sr_press Return
sr_wait_for 'У меня [0-9]+ очков' 30 || fail "the second turn's total was not said with its captions: $(sr_since)"
sr_settle
said=$(sr_since)
second=$(grep -Eo 'У меня [0-9]+' <<<"$said" | grep -Eo '[0-9]+$')
step=$((second - dealer))
[ "$step" -ge 2 ] && [ "$step" -le 13 ] || fail "the second turn went from $dealer to $second: $said"
expected=$(judged "$second")
grep -Fq "$second. $expected У меня $second очков" <<<"$said" || fail "no '$expected' after the second turn's $second (Label2 held '$verdict'): $said"
sr_said_once "$expected" || exit 1

# Flat review, from the top of the window down, meets the printed total and the line "У меня …
# очков" as the eye reads them.
sr_review_all 20
review=$(sr_since)
grep -Eq "(^| )$second( |$)" <<<"$review" || fail "flat review did not meet the printed $second in: $review"
grep -Eq "У меня $second очков" <<<"$review" || fail "flat review did not read 'У меня $second очков' in: $review"

# A new game: the card and the total are 0 again, the verdict is cleared.
sr_expect "Tab Tab" 'Еще раз' || exit 1
sr_expect Return "0\. Всего очков: 0" || exit 1
xs_running || fail "hitstand ended"
sr_no_table_names || exit 1
[ -z "$(sr_program_errors)" ] || fail "standard error: $(sr_program_errors)"
echo "--- the game as Orca spoke it:"
cat "$SR_SPOKEN"
echo "hitstand with a screen reader: 1 passed, 0 failed"
