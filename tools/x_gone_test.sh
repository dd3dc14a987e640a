#!/usr/bin/env bash
# Each program under X, with its window taken away from outside. Destroyed by another client
# (xdotool windowclose, as a tool that kills windows does), the program ends as when its window
# is closed: status 0, nothing on standard error, started with no locale and with LANG=C alike.
# With the X server gone, it ends too, with Qt's one line about the broken connection and, built
# with the sanitizers, no report.
# x_gone_test.sh XSESSION BINDIR RUNDIR PROGRAM...
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
# One log for every session, in the scratch folder that goes with the script.
XS_LOG=$(mktemp)

# ends_within PROGRAM WHAT: the program ends within 5 s; its status is in $status.
ends_within() {
    timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "$1 still runs 5 s after $2"
    status=0
    wait "$XS_PROGRAM" || status=$?
    XS_PROGRAM=
}

# Started with no locale and with LANG=C, as a fresh machine may start them, the programs say
# nothing of their character set either.
for variable in $(compgen -e); do
    case $variable in LC_* | LANG) unset "$variable" ;; esac
done

passed=0
for program in "$@"; do
    cd "$rundir/$program"
    xs_start
    for lang in "" C; do
        if [ -n "$lang" ]; then export LANG=$lang; else unset LANG; fi
        xs_launch "$bindir/$program"
        xdotool windowclose "$XS_WIN"
        ends_within "$program" "its window was destroyed"
        [ "$status" -eq 0 ] || fail "$program ended with status $status after its window was destroyed"
        if grep -q . "$XS_LOG"; then fail "$program (LANG=$lang): standard error: $(cat "$XS_LOG")"; fi
    done

    xs_launch "$bindir/$program"
    kill "$XS_XVFB"
    ends_within "$program" "the X server went away"
    XS_XVFB=
    grep -q "X11 connection broke" "$XS_LOG" || fail "$program: not Qt's line about the X connection: $(cat "$XS_LOG")"
    if grep -Eq "Sanitizer|runtime error" "$XS_LOG"; then fail "$program: $(cat "$XS_LOG")"; fi
    xs_stop
    passed=$((passed + 1))
done
echo "window destroyed from outside and X server gone: $passed passed, 0 failed"
