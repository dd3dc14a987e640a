#!/usr/bin/env bash
# Each program under X, its window destroyed by another client (xdotool windowclose, as a tool
# that kills windows does): the program ends as when its window is closed, with status 0 and
# nothing on standard error.
# window_destroyed_test.sh XSESSION BINDIR RUNDIR PROGRAM...
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
fail() { echo "FAIL: $*"; exit 1; }
xs_start
XS_LOG=$(mktemp)
trap 'rm -f "$XS_LOG"; xs_stop' EXIT

passed=0
for program in "$@"; do
    cd "$rundir/$program"
    xs_launch "$bindir/$program"
    xdotool windowclose "$XS_WIN"
    timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "$program still runs 5 s after its window was destroyed"
    status=0
    wait "$XS_PROGRAM" || status=$?
    XS_PROGRAM=
    [ "$status" -eq 0 ] || fail "$program ended with status $status"
    if grep -q . "$XS_LOG"; then fail "$program: standard error: $(cat "$XS_LOG")"; fi
    passed=$((passed + 1))
done
echo "window destroyed by another client: $passed passed, 0 failed"
