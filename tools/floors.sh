#!/usr/bin/env bash
# The runtime's sources stand on floors, each folder of formruntime/src on one, lowest first: a
# file includes headers of its own folder and of the floors below it, never of one above, so
# the tree reads from the process's state up to the start-up. Prints every include that goes
# up and fails when there is one.
set -euo pipefail
src=$(cd "$(dirname "$0")/../formruntime/src" && pwd)
floors=(core values pictures drawing controls accessibility form startup)

floor_of() {
    local i
    for i in "${!floors[@]}"; do
        [ "${floors[i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

bad=0
for folder in "$src"/*/; do
    folder=$(basename "$folder")
    own=$(floor_of "$folder")
    if [ "$own" -lt 0 ]; then
        echo "formruntime/src/$folder stands on no floor: add it to tools/floors.sh"
        bad=1
        continue
    fi
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*/\1/' <<<"$text")
        [ "$target" = formruntime ] && continue
        floor=$(floor_of "$target")
        if [ "$floor" -lt 0 ] || [ "$floor" -gt "$own" ]; then
            echo "${file#"$src"/}:$line: $folder includes ${target} above it: ${text#*#}"
            bad=1
        fi
    done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$src/$folder"/*)
done
files=$(find "$src" -maxdepth 1 -type f | wc -l)
if [ "$files" -ne 0 ]; then
    echo "formruntime/src holds $files files outside its floors' folders"
    bad=1
fi
[ "$bad" -eq 0 ] && echo "floors: every include of formruntime/src goes down"
exit "$bad"
