#!/usr/bin/env bash
# fourops with Orca and the keyboard alone: Tab into each empty box says its label, and each
# result is spoken once after Return on "Вычислить!", with the caption above it ("Результат :
# 9"), also when the same numbers are calculated again. No table name is said anywhere.
set -uo pipefail
source "$3"
source "$4"
sr_begin "$1" "$2" || exit 1
sr_wait_for 'Число 1' 10 || { sr_fail "the first box was not named: $(sr_since)"; exit 1; }

# The focus starts in Text1.
sr_type 7
sr_expect Tab 'Число 2' || exit 1
sr_type 2
sr_expect Tab 'Сложение' || exit 1
sr_expect space 'selected' || exit 1
sr_expect Tab 'Вычислить' || exit 1
# calculate KEYS RESULT: the keys choose the operation from the button and come back to it.
calculate() {
    local keys=$1 result=$2 key
    for key in $keys; do
        sr_press "$key"
        sr_settle
    done
    sr_expect Return "Результат : $result([. ]|$)" || exit 1
    sr_said_once "(^| )$result([. ]|$)" || exit 1
}
calculate "" 9
calculate "" 9 # the same again, said again
calculate "shift+Tab Down Tab" 5
calculate "shift+Tab Down Tab" 14
calculate "shift+Tab Down Tab" 3,5
# Back to Text2, which Tab enters with its text chosen, so that 0 takes its place.
sr_expect "shift+Tab shift+Tab" 'Число 2' || exit 1
sr_type 0
calculate "Tab Tab" 'Деление на ноль'
xs_running || { sr_fail "fourops ended"; exit 1; }
sr_no_table_names || exit 1
[ -z "$(sr_program_errors)" ] || { sr_fail "standard error: $(sr_program_errors)"; exit 1; }
echo "--- all that Orca said:"
cat "$SR_SPOKEN"
echo "fourops with a screen reader: 1 passed, 0 failed"
