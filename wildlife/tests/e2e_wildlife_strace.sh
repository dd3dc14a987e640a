#!/usr/bin/env bash
# The real wildlife under Xvfb, started under strace -f: choosing "Тигры" and then "Обезьяны"
# decodes their photographs in decoder processes, and once one has installed its filter it
# opens no path, reaches no network and starts no process (formruntime/tests/confinedcalls.awk):
# none is even attempted.
set -euo pipefail
source "$3"
command -v strace >/dev/null || fail "no strace"
cd "$2"
xs_start
xs_controls "$1"
log=$(mktemp)
xs_at_exit "rm -f '$log'"
XS_LOG=$(mktemp)
# The tracer is the program's parent, so that no leave to trace another's process is needed.
strace -f -qq -o "$log" "$1" 2>"$XS_LOG" >/dev/null &
tracer=$!
xs_until 100 0.05 pgrep -P "$tracer" >/dev/null || fail "strace started no program"
XS_PROGRAM=$(pgrep -P "$tracer" | head -n 1)
XS_WIN=$(timeout 20 xdotool search --sync --onlyvisible --pid "$XS_PROGRAM" | head -n 1) || true
[ -n "$XS_WIN" ] || fail "$1 showed no window within 20 s under strace: $(head -n 5 "$XS_LOG")"
sleep 0.5
! grep -q 'seccomp(SECCOMP_SET_MODE_FILTER' "$log" || fail "a decoder process ran before the first picture"

xs_click_on ListItem 'Тигры'
xs_until 100 0.05 grep -q 'seccomp(SECCOMP_SET_MODE_FILTER' "$log" || fail "no decoder process was confined for the choice"
xs_key Down Down
sleep 2
xs_end_program
wait "$tracer" 2>/dev/null || true
if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi
awk -v want_attempts=0 -f "$(dirname "$0")/../../formruntime/tests/confinedcalls.awk" "$log" ||
    fail "a confined decoder reached past its descriptors"
echo "wildlife_strace: 1 passed, 0 failed"
