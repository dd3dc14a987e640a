#!/usr/bin/env bash
# Each program where threads cannot be had: under a process limit (prlimit --nproc) that leaves
# it one, two, three or four threads beside its own, as a user who is not root; and
# hitstand with 48-megapixel cards at their own size under address-space caps from 300 to
# 800 MB, where a thread's stack no longer fits once the cards fill the memory. Each opens its
# window, a click changes what it should, it ends when its window is closed, and all the while
# its window answers a window manager's pings (tools/xping.cpp) within 100 ms. With no thread at
# all, where Qt's X11 platform cannot start the one on which it reads the display, the program
# ends at once with one line that says so.
# Run as root, the test makes a user of its own, who runs nothing else, so that the limit
# counts this program's threads alone, and removes it at its end, however it ends. Run as
# another user, it runs the programs as that user, with no thread to be had.
# limits_test.sh XSESSION BINDIR RUNDIR PROGRAM CLICK CHANGES [PROGRAM CLICK CHANGES]...
set -euo pipefail
source "$1"
bindir=$(realpath "$2")
rundir=$(realpath "$3")
shift 3
# The longest a window may go without answering.
prompt_ms=100
# Built with the sanitizers (FR_SANITIZED=1), the programs' shadow memory cannot live under a
# capped address space, and their leak checker needs a thread of its own at the end.
sanitized=${FR_SANITIZED:-0}

user=
made_user=
remove_user() {
    [ -n "$made_user" ] || return 0
    # Its processes are ended by then (xs_stop, registered later, runs first).
    userdel "$made_user" 2>/dev/null || userdel -f "$made_user"
    made_user=
}
xs_at_exit remove_user
# Everything the user's programs read or write lies in a folder of their own: their run folders,
# a home and a runtime folder, and (run as root) a session bus. The user must reach it, which
# the scratch folder, inside a test run's own, does not let it; it goes when the test ends.
work=$(mktemp -d -p /tmp fr-limits.XXXXXX)
xs_at_exit "rm -rf '$work'"
chmod 755 "$work"
if [ "$(id -u)" -eq 0 ]; then
    user=frlimits$$
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    made_user=$user
fi
xs_start
home=$work/home
mkdir -m 700 "$home"
if [ -n "$user" ]; then
    runtime=$work/runtime
    mkdir -m 700 "$runtime"
    chown "$user:" "$home" "$runtime"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups
        env HOME="$home" XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    # A bus that starts no services: one started for a program (the screen reader's bus) would
    # be the user's too, and take threads from the limit.
    cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
EOF
    "${as_user[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
    xs_until 100 0.05 test -S "$runtime/bus" || fail "no session bus for $user"
    levels=(1 2 3 4)
else
    user=$(id -un)
    as_user=(env HOME="$home" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    # The user's other processes come and go, so only no thread at all is a limit that holds.
    levels=()
fi
uid=$(id -u "$user")
# The programs too, which the user may not reach where they were built (a root's home is 0700),
# with the decoder found beside them where the build has one.
userbin=$work/bin
mkdir -m 755 "$userbin"
for program in $(printf '%s\n' "$@" | awk 'NR % 3 == 1'); do
    cp -r "$rundir/$program" "$work/$program"
    chmod -R a+rX "$work/$program"
    cp "$bindir/$program" "$userbin/"
done
[ ! -e "$bindir/formprograms-decoder" ] || cp "$bindir/formprograms-decoder" "$userbin/"
chmod -R a+rX "$userbin"

# threads_of_user: how many threads the user runs now. The system counts a process that has
# ended a moment longer (until its credentials are freed), so the count is the one at which a
# process of the user can start another once more.
threads_of_user() {
    local n
    for _ in $(seq 1 50); do
        n=$(ps -L -U "$uid" --no-headers | wc -l)
        "${as_user[@]}" prlimit --nproc=$((n + 2)) sh -c ': & wait' 2>/dev/null && { echo "$n"; return; }
        sleep 0.1
    done
    fail "the count of the user's threads does not settle"
}

# launch PROGRAM PRLIMIT_OPTION...: starts the program in its run folder as the user, under the
# limits given, and finds its window; XS_PROGRAM, XS_WIN and XS_LOG as xs_launch leaves them.
launch() {
    local program=$1
    shift
    XS_LOG=$(mktemp)
    (cd "$work/$program" && exec "${as_user[@]}" prlimit "$@" "$userbin/$program") 2>"$XS_LOG" >/dev/null &
    XS_PROGRAM=$!
    XS_WIN=$(timeout 20 xdotool search --sync --onlyvisible --pid "$XS_PROGRAM" | head -n 1) || true
    [ -n "$XS_WIN" ] || fail "$program ($*) showed no window within 20 s: $(head -n 5 "$XS_LOG")"
    sleep 0.5
}

# pinging SECONDS: the window's pings for that long, beside what the script does meanwhile;
# answered_promptly WHAT then waits for them and judges.
pinging() {
    ping_out=$(mktemp)
    "$bindir/xping" "$XS_WIN" "$1" >"$ping_out" &
    ping_pid=$!
}
answered_promptly() {
    wait "$ping_pid" || fail "$1: the pings could not be sent"
    local longest sent answered
    read -r longest sent answered <"$ping_out"
    [ "$answered" -gt 0 ] || fail "$1: the window answered none of $sent pings"
    awk -v l="$longest" -v p="$prompt_ms" 'BEGIN { exit !(l < p) }' ||
        fail "$1: the window went $longest ms without answering (of $sent pings, $answered answered)"
    echo "  $1: longest wait for an answer $longest ms, $answered of $sent pings answered"
}

# changes_on_click CONTROL CHANGES WHAT: clicks the middle of CONTROL and waits up to 5 s for the
# pixels of CHANGES to change.
changes_on_click() {
    local before after x y w h status
    before=$(mktemp --suffix=.png)
    after=$(mktemp --suffix=.png)
    xs_screenshot "$before"
    read -r x y w h <<<"$(xs_rect "$1")"
    xs_click $((x + w / 2)) $((y + h / 2))
    read -r x y w h <<<"$(xs_rect "$2")"
    convert "$before" -crop "${w}x$h+$x+$y" +repage "$before.crop.png"
    for _ in $(seq 1 25); do
        xs_screenshot "$after"
        convert "$after" -crop "${w}x$h+$x+$y" +repage "$after.crop.png"
        status=0
        compare -metric AE "$before.crop.png" "$after.crop.png" null: 2>/dev/null || status=$?
        [ "$status" -ne 2 ] || fail "$3: cannot compare the screenshots of $2"
        [ "$status" -eq 0 ] || return 0
        sleep 0.2
    done
    fail "$3: the click on $1 changed nothing in $2 within 5 s"
}

# ends_on_close WHAT: the window closed from outside, the program ends within 5 s, status 0,
# and said nothing on standard error.
ends_on_close() {
    xdotool windowclose "$XS_WIN"
    timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "$1: still runs 5 s after its window was closed"
    local status=0
    wait "$XS_PROGRAM" || status=$?
    XS_PROGRAM=
    [ "$status" -eq 0 ] || fail "$1: ended with status $status: $(head -n 5 "$XS_LOG")"
}

passed=0
while [ $# -ge 3 ]; do
    program=$1 click=$2 changes=$3
    shift 3
    xs_controls "$bindir/$program"
    # A limit of one is below any count of the user's threads.
    log=$(mktemp)
    (cd "$work/$program" && exec "${as_user[@]}" prlimit --nproc=1 "$userbin/$program") 2>"$log" >/dev/null &
    XS_PROGRAM=$!
    timeout 5 tail --pid="$XS_PROGRAM" -f /dev/null || fail "$program with no thread to be had still runs after 5 s"
    status=0
    wait "$XS_PROGRAM" || status=$?
    XS_PROGRAM=
    [ "$status" -eq 1 ] || fail "$program with no thread to be had ended with status $status"
    grep -q "^$program: cannot show a window: no thread could be started to read the display" "$log" ||
        fail "$program with no thread to be had did not say why it ended: $(head -n 5 "$log")"
    passed=$((passed + 1))
    for threads in "${levels[@]}"; do
        what="$program with $threads more thread(s) to be had"
        # The limit counts every thread of the user, this program's own among them.
        launch "$program" --nproc=$(($(threads_of_user) + 1 + threads))
        pinging 3
        changes_on_click "$click" "$changes" "$what"
        answered_promptly "$what"
        ends_on_close "$what"
        # Qt's line for each thread it could not start, a picture's for each decoder process that
        # could not start (the limit counts processes too), and nothing else.
        if grep -v -e '^QThread::start: Thread creation error' \
            -e '^warning: cannot load picture ".*": no decoder process could be started (Resource temporarily unavailable)$' \
            "$XS_LOG" | grep -q .; then
            fail "$what wrote: $(head -n 5 "$XS_LOG")"
        fi
        passed=$((passed + 1))
    done
done
[ $# -eq 0 ] || fail "arguments left over, not PROGRAM CLICK CHANGES: $*"

# hitstand's cards at 48 megapixels, baseline and progressive ones in turn (4:2:0, as a camera
# writes them), each at its own size needing 183 or 321 MiB: the computer's turn shows them in
# its four places at their own size, as many as the cap holds, refusing the others for memory;
# then the player draws one.
if [ "$sanitized" = 1 ]; then
    echo "  (built with the sanitizers: no address-space caps)"
elif [ -d "$work/hitstand" ]; then
    xs_controls "$bindir/hitstand"
    cards=$work/hitstand/карты
    convert -size 8000x6000 xc:white -fill '#c00000' -draw 'circle 4000,3000 4000,600' \
        -sampling-factor 2x2 -quality 90 "$work/card48.jpg"
    convert "$work/card48.jpg" -interlace JPEG "$work/card48p.jpg"
    for n in 2 3 4 5 6 7 8 9 10 11 12 13 15; do
        cp "$work/card48$([ $((n % 2)) -eq 0 ] || echo p).jpg" "$cards/1_$n.bmp"
    done
    chmod a+r "$cards"/*
    for cap in 300 400 550 650 800; do
        what="hitstand with 48-megapixel cards under an address-space cap of $cap MB"
        launch hitstand --as=$((cap << 20))
        pinging 6
        xs_click_on Button 'Бери Себе'
        sleep 3
        changes_on_click Command1 Text1 "$what"
        answered_promptly "$what"
        ends_on_close "$what"
        # Only cards refused for memory (in the runtime's words or libjpeg's), and threads that
        # could not start.
        if grep -v -e '^QThread::start: Thread creation error' -e 'not enough memory' -e 'Insufficient memory' "$XS_LOG" |
            grep -q .; then
            fail "$what wrote: $(head -n 5 "$XS_LOG")"
        fi
        passed=$((passed + 1))
    done
fi
echo "limits: $passed passed, 0 failed"
