# A blind user's desktop on the virtual display of tools/xsession.sh, for the screen reader's
# end-to-end tests: a D-Bus session (which starts the accessibility bus when first asked),
# openbox, speech-dispatcher whose voice appends every text it is given to $SR_SPOKEN, and Orca.
# Sourced after xsession.sh. Everything lives in the session's scratch folder and ends with the
# script (XS_KEEP keeps the folder of a test that failed).

# sr_begin BINARY RUNDIR: the desktop, Orca ready, and the program started in its run folder,
# its first focus spoken.
sr_begin() {
    cd "$2"
    xs_start || return 1
    sr_start || return 1
    sr_mark
    xs_launch "$1" || return 1
    # Orca names the window once it has found it; keys before that would go unheard. Should
    # openbox not have given it the focus, it is given once more.
    if ! sr_wait_for 'Form1' 20; then
        xdotool windowactivate --sync "$XS_WIN" 2>/dev/null
        sr_wait_for 'Form1' 60 || { sr_fail "Orca never named the window"; return 1; }
    fi
    sr_settle
}

sr_start() {
    # Orca runs once a user: it refuses to start beside another, and --replace would kill the
    # user's own screen reader. The tests take turns (CTest's lock "orca").
    if pgrep -u "$(id -u)" -x orca >/dev/null; then
        echo "SKIP: an Orca of this user runs already, and Orca runs only once a user"
        exit 77
    fi
    SR_DIR=$(mktemp -d -t fr-screenreader.XXXXXX)
    xs_at_exit sr_stop
    SR_SPOKEN=$SR_DIR/spoken
    : >"$SR_SPOKEN"
    XS_LOG=$SR_DIR/program.err
    # Orca, speech-dispatcher and openbox keep their settings in the session's home (xs_start),
    # and read none of the machine's GSettings.
    export GSETTINGS_BACKEND=memory
    # The session's bus (xs_start) starts the accessibility bus when first asked, which puts its
    # socket in the session's runtime folder.
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no D-Bus session" >&2; return 1; }

    openbox --sm-disable >"$SR_DIR/openbox.log" 2>&1 &
    SR_OPENBOX=$!

    # The generic output module runs its command for each piece of text; no sound is made. It
    # passes on the text in the character set of the message's language, and Orca 48 in the C
    # locale asks for the language "c": without an entry for it, every Cyrillic letter came out
    # as "?". The set is named "utf8", not "utf-8": speech-dispatcher 0.12's module keeps a key's
    # or a single character's text (typed echo, a result of one digit) only when it recodes it,
    # and otherwise reads it after it was freed; recoding UTF-8 into "utf8" copies it unchanged.
    mkdir -p "$SR_DIR/speechd/modules"
    echo "default_driver=null" >"$HOME/.libao"
    cat >"$SR_DIR/speechd/speechd.conf" <<EOF
AddModule "generic" "sd_generic" "generic.conf"
DefaultModule generic
AudioOutputMethod "libao"
LogLevel 3
LogDir "$SR_DIR"
EOF
    cat >"$SR_DIR/speechd/modules/generic.conf" <<EOF
GenericExecuteSynth "echo '\$DATA' >> $SR_SPOKEN"
GenericLanguage "en" "english" "utf8"
GenericLanguage "ru" "russian" "utf8"
GenericLanguage "c" "english" "utf8"
AddVoice "en" "MALE1" "english"
AddVoice "ru" "MALE1" "russian"
EOF
    export SPEECHD_ADDRESS=unix_socket:$SR_DIR/speechd.sock
    speech-dispatcher --run-single --timeout 0 --config-dir "$SR_DIR/speechd" \
        --socket-path "$SR_DIR/speechd.sock" --log-dir "$SR_DIR" >"$SR_DIR/speechd.out" 2>&1 &
    SR_SPEECHD=$!
    xs_until 400 0.05 test -S "$SR_DIR/speechd.sock" || { echo "cannot start speech-dispatcher" >&2; return 1; }

    # Orca's own words in English, whatever the machine's language. SR_DEBUG=1 keeps its debug
    # log in the folder (which slows it).
    local debug=()
    [ -n "${SR_DEBUG:-}" ] && debug=(--debug-file "$SR_DIR/orca.debug")
    LC_ALL=C.UTF-8 orca "${debug[@]}" >"$SR_DIR/orca.out" 2>&1 &
    SR_ORCA=$!
    disown "$SR_ORCA" # it ends by SIGKILL, and the shell need not say so
    # It greets when it is ready; on a busy machine that may take long.
    xs_until 900 0.1 sr_greeted_or_gone
    if [ ! -s "$SR_SPOKEN" ]; then
        # Another Orca of this user may have started since the check above.
        if grep -q "already running" "$SR_DIR/orca.out"; then
            echo "SKIP: an Orca of this user started beside this one, and Orca runs only once a user"
            exit 77
        fi
        echo "Orca said nothing: $(tail -n 5 "$SR_DIR/orca.out")" >&2
        return 1
    fi
}

# sr_greeted_or_gone: Orca has said something, or has ended.
sr_greeted_or_gone() { [ -s "$SR_SPOKEN" ] || ! kill -0 "$SR_ORCA" 2>/dev/null; }

# sr_mark: what is said from now on is what sr_since, sr_wait_for and sr_count look at.
sr_mark() { SR_MARK=$(wc -c <"$SR_SPOKEN"); }

# sr_since: everything spoken since the mark, on one line, runs of spaces made one.
sr_since() { tail -c +$((SR_MARK + 1)) "$SR_SPOKEN" | tr '\n' ' ' | tr -s ' '; }

# sr_wait_for REGEX [SECONDS]: until what was said since the mark matches (extended regex).
sr_wait_for() {
    local i
    for i in $(seq 1 $((${2:-30} * 10))); do
        sr_since | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    return 1
}

# sr_settle: until nothing more has been said for a second and a half, at most twenty.
sr_settle() {
    local i size last=-1 still=0
    for i in $(seq 1 200); do
        size=$(wc -c <"$SR_SPOKEN")
        if [ "$size" = "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 15 ] && return 0
        else
            still=0
            last=$size
        fi
        sleep 0.1
    done
}

# sr_count REGEX: how many times it was said since the mark. Each place where a match begins
# counts, so that a pattern taking the space on each side of a word still counts "9 9" twice.
sr_count() { sr_since | SR_RE=$1 perl -ne '$n++ while /(?=$ENV{SR_RE})/g; END { print $n + 0, "\n" }'; }

# sr_said_once REGEX: it was said since the mark, and once only.
sr_said_once() {
    local n
    n=$(sr_count "$1")
    [ "$n" -eq 1 ] || { sr_fail "'$1' said $n times in: $(sr_since)"; return 1; }
}

# sr_press KEY...: marks, presses the keys (xdotool names) on the program's window.
sr_press() {
    sr_mark
    xdotool key --delay 150 "$@"
}

# sr_type TEXT: types it, a key at a time, and waits for the echo to end.
sr_type() {
    xdotool type --delay 150 -- "$1"
    sr_settle
}

# sr_expect KEY REGEX: presses the key, then waits for the words; fails with what was said.
sr_expect() {
    sr_press $1
    sr_wait_for "$2" || { sr_fail "after $1, no '$2' in: $(sr_since)"; return 1; }
    sr_settle
}

# sr_no_table_names: nothing Orca said since it started names a control by its table name
# ("Text1", "Image2(0)"): only the window's own caption, "Form1", is the table's.
sr_no_table_names() {
    local names
    names=$(grep -Eo '(Text|Label|Command|Image|Picture|Option|Frame|List)[0-9]+(\([0-9]+\))?' "$SR_SPOKEN" | sort -u | tr '\n' ' ')
    [ -z "$names" ] || { sr_fail "table names spoken: $names"; return 1; }
}

# sr_review_all [LINES]: flat review of the whole window, as the eye reads it: up to its first
# line (KP_Home, the keypad's 7, LINES times), then, from the mark, down a line at a time
# (KP_Prior, its 9), each line read as Orca reads it.
sr_review_all() {
    local i lines=${1:-40}
    xdotool key KP_Up
    for i in $(seq 1 "$lines"); do
        xdotool key KP_Home
        sleep 0.1
    done
    sr_settle
    sr_mark
    xdotool key KP_Up
    for i in $(seq 1 "$lines"); do
        xdotool key KP_Prior
        sleep 0.3
    done
    sr_settle
}

# sr_program_errors: what the program wrote on standard error. Qt's accessibility bridge says
# when the screen reader took too long to look at a key (the key still reaches the program),
# which a busy machine brings about, and Qt 6.8's names an event Orca 48 asks for that it does
# not send ("Window:Destroy:"); neither is a fault of the program.
sr_program_errors() {
    grep -Ev '^QSpiApplication::(keyEventError|notifyKeyboardListenerCallback)|^qt\.accessibility\.atspi: Subscription string not handled: "Window:Destroy:"$' "$XS_LOG" || true
}

sr_fail() {
    echo "FAIL: $*"
    echo "--- all that Orca said:"
    cat "$SR_SPOKEN"
    SR_FAILED=1
}
# fail MESSAGE: as xsession.sh's, with all that Orca said.
fail() { sr_fail "$*"; exit 1; }

# Each in turn: the program, Orca, speech-dispatcher, openbox; the session's bus, which ends the
# accessibility bus it started, goes with xs_stop. Orca handles SIGTERM only when it next has an
# event to handle, which may be never; it keeps nothing worth a clean end.
sr_stop() {
    local pid
    [ -n "${SR_ORCA:-}" ] && kill -9 "$SR_ORCA" 2>/dev/null
    for pid in ${XS_PROGRAM:-} ${SR_ORCA:-} ${SR_SPEECHD:-} ${SR_OPENBOX:-}; do
        kill "$pid" 2>/dev/null || continue
        xs_until 150 0.1 eval "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null || true
    done
    SR_ORCA= SR_SPEECHD= SR_OPENBOX= SR_DIR=
    return 0
}
