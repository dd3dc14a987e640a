#!/usr/bin/env bash
# parabola with Orca and the keyboard alone: Tab into each empty coefficient says its label;
# "Решить" speaks each root with the caption beside it, "Нет решения" and the one root of a
# line, also when the same coefficients are solved again; "график" speaks the axis numbers that
# show, in reading order (the y axis from the top, the x axis from the left on its row), and flat
# review meets them so. No table name is said anywhere.
set -uo pipefail
source "$3"
source "$4"
sr_begin "$1" "$2" || exit 1
sr_wait_for 'Коэффициент А' 10 || { sr_fail "the first box was not named: $(sr_since)"; exit 1; }

# The focus starts in Text1 (A); Tab goes on to B, C and "Решить", Shift+Tab back with the
# text chosen, so that what is typed takes its place.
sr_type 1
sr_expect Tab 'Коэффициент В' || exit 1
sr_type -3
sr_expect Tab 'Коэффициент С' || exit 1
sr_type 2
sr_expect Tab 'Решить' || exit 1
# solve RESULT: Return on "Решить", the result said once.
solve() {
    sr_expect Return "(^| )$1([. ]|$)" || exit 1
    sr_said_once "(^| )$1([. ]|$)" || exit 1
}
solve 'Корень Х1= 2\. Корень Х2= 1'
solve 'Корень Х1= 2\. Корень Х2= 1' # the same coefficients again: the same roots, said again

# "график", two Tabs on (Picture1 between): the numbers that show, top to bottom, left to right;
# -10 at the bottom edge and 4 at the right one are not read.
y_upper='10 9 8 7 6 5 4 3 2 1'
x_row='-4 -3 -2 -1 0 1 2 3'
y_lower='-1 -2 -3 -4 -5 -6 -7 -8 -9'
axes="$y_upper $x_row $y_lower"
sr_expect "Tab Tab" 'график' || exit 1
sr_press Return
sr_wait_for '(^| )-9([. ]|$)' 30 || fail "the axes were not said: $(sr_since)"
sr_settle
said=$(sr_since)
numbers=$(grep -Eo -- '-?[0-9]+' <<<"$said" | tr '\n' ' ' | sed 's/ $//')
[ "$numbers" = "$axes" ] || fail "the axes were said as '$numbers', not '$axes': $said"

# Flat review meets the upper y axis from the top, the x axis's row from its left and the lower
# y axis downwards, each number where it stands.
sr_review_all 35
review=$(sr_since)
found=$(tr ' ' '\n' <<<"$review" | grep -Ex -- '-?[0-9]+' | tr '\n' ' ')
for run in "$y_upper" "$x_row" "$y_lower"; do
    grep -Eq -- " $(sed 's/ / (.* )?/g' <<<"$run") " <<<" $found" || fail "flat review did not meet '$run' in turn: $review"
done
! grep -Eq -- '(^| )-10( |$)' <<<" $found" || fail "flat review read -10, which the bottom edge cuts off: $review"

# x² + 1 = 0
sr_expect "shift+Tab shift+Tab shift+Tab" 'Коэффициент С' || exit 1
sr_type 1
sr_expect shift+Tab 'Коэффициент В' || exit 1
sr_type 0
sr_expect "Tab Tab" 'Решить' || exit 1
solve 'Корень Х1= Нет решения'
# 2x + 4 = 0
sr_expect "shift+Tab shift+Tab shift+Tab" 'Коэффициент А' || exit 1
sr_type 0
sr_expect Tab 'Коэффициент В' || exit 1
sr_type 2
sr_expect Tab 'Коэффициент С' || exit 1
sr_type 4
sr_expect Tab 'Решить' || exit 1
solve 'Корень Х1= -2'
xs_running || { sr_fail "parabola ended"; exit 1; }
sr_no_table_names || exit 1
[ -z "$(sr_program_errors)" ] || { sr_fail "standard error: $(sr_program_errors)"; exit 1; }
echo "--- all that Orca said:"
cat "$SR_SPOKEN"
echo "parabola with a screen reader: 1 passed, 0 failed"
