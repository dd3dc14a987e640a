#!/usr/bin/env bash
# parabola with Orca and the keyboard alone: Tab into each empty coefficient says its label, and
# "Решить" speaks the two roots, "Нет решения" and the one root of a line.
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
solve '2\. 1'
# x² + 1 = 0
sr_expect shift+Tab 'Коэффициент С' || exit 1
sr_type 1
sr_expect shift+Tab 'Коэффициент В' || exit 1
sr_type 0
sr_expect "Tab Tab" 'Решить' || exit 1
solve 'Нет решения'
# 2x + 4 = 0
sr_expect "shift+Tab shift+Tab shift+Tab" 'Коэффициент А' || exit 1
sr_type 0
sr_expect Tab 'Коэффициент В' || exit 1
sr_type 2
sr_expect Tab 'Коэффициент С' || exit 1
sr_type 4
sr_expect Tab 'Решить' || exit 1
solve '-2'
xs_running || { sr_fail "parabola ended"; exit 1; }
[ -z "$(sr_program_errors)" ] || { sr_fail "standard error: $(sr_program_errors)"; exit 1; }
echo "parabola with a screen reader: 1 passed, 0 failed"
