#!/usr/bin/env bash
# wildlife with Orca and the keyboard alone: the arrow keys in the list say each theme once,
# though the handler writes it into Label3 too; flat review reads the window's texts and names
# no picture. No table name is said anywhere.
set -uo pipefail
source "$3"
source "$4"
sr_begin "$1" "$2" || exit 1
sr_wait_for 'Выберите тему' 10 || { sr_fail "the list was not named: $(sr_since)"; exit 1; }

# The focus starts in the list, on no theme.
for step in "Down Тигры" "Down Попугаи" "Down Обезьяны" "Down Собаки" "Up Обезьяны"; do
    read -r key theme <<<"$step"
    sr_expect "$key" "$theme" || exit 1
    sr_said_once "$theme" || exit 1
done
sr_review_all 15
review=$(sr_since)
grep -Fq 'Мир природы' <<<"$review" && grep -Fq 'Обезьяны' <<<"$review" || fail "flat review did not read the window: $review"
xs_running || { sr_fail "wildlife ended"; exit 1; }
sr_no_table_names || exit 1
[ -z "$(sr_program_errors)" ] || { sr_fail "standard error: $(sr_program_errors)"; exit 1; }
echo "--- all that Orca said:"
cat "$SR_SPOKEN"
echo "wildlife with a screen reader: 1 passed, 0 failed"
