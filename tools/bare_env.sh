#!/usr/bin/env bash
# bare_env.sh [NAME=VALUE...] COMMAND...: runs COMMAND in what `env -i` leaves, as a fresh
# machine's shell may have it (no locale, no display, no session), with NAME=VALUE added. Kept
# are only the search path and home, and what ./test accounts for its run with: its temporary
# folder and marks, and the sanitizers' options.
kept=()
for name in PATH HOME TMPDIR XS_KEEP XS_LEDGER FR_TEST_RUN ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -z "${!name:-}" ] || kept+=("$name=${!name}")
done
exec env -i "${kept[@]}" "$@"
