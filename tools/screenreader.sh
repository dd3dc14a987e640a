# A blind user's desktop on the virtual display of tools/xsession.sh: a D-Bus session (which
# starts the accessibility bus when first asked), openbox, speech-dispatcher whose voice writes
# every text it is given as a line of $SR_SPOKEN, and Orca. Sourced after xsession.sh.

# sr_start: after xs_start. Everything lives in one temporary folder, removed by sr_stop.
sr_start() {
    SR_DIR=$(mktemp -d -t fr-screenreader.XXXXXX)
    trap 'sr_stop; xs_stop' EXIT
    SR_SPOKEN=$SR_DIR/spoken
    : >"$SR_SPOKEN"
    # Orca, speech-dispatcher and openbox keep their settings under a home of their own.
    export HOME=$SR_DIR/home XDG_CONFIG_HOME=$SR_DIR/home/.config XDG_DATA_HOME=$SR_DIR/home/.local/share \
        XDG_CACHE_HOME=$SR_DIR/home/.cache
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    # No GSettings of the machine's own, and none written to it.
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0

    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$SR_DIR/bus" >/dev/null 2>&1 &
    SR_DBUS=$!
    xs_until 100 0.05 test -s "$SR_DIR/bus" || { echo "cannot start a D-Bus session" >&2; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$SR_DIR/bus")
    export DBUS_SESSION_BUS_ADDRESS

    openbox --sm-disable >"$SR_DIR/openbox.log" 2>&1 &
    SR_OPENBOX=$!

    # The generic output module runs its command for every text; ours appends the text to a file.
    mkdir -p "$SR_DIR/speechd/modules"
    # There is no sound card: sound, if any were played, goes nowhere.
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
GenericLanguage "en" "english" "utf-8"
GenericLanguage "ru" "russian" "utf-8"
AddVoice "en" "MALE1" "english"
AddVoice "ru" "MALE1" "russian"
EOF
    export SPEECHD_ADDRESS=unix_socket:$SR_DIR/speechd.sock
    speech-dispatcher --run-single --timeout 0 --config-dir "$SR_DIR/speechd" \
        --socket-path "$SR_DIR/speechd.sock" --log-dir "$SR_DIR" >"$SR_DIR/speechd.out" 2>&1 &
    SR_SPEECHD=$!
    xs_until 200 0.05 test -S "$SR_DIR/speechd.sock" || { echo "cannot start speech-dispatcher" >&2; return 1; }

    orca --replace --debug-file "$SR_DIR/orca.debug" >"$SR_DIR/orca.out" 2>&1 &
    SR_ORCA=$!
    # Orca greets when it is ready.
    if ! xs_until 600 0.1 sr_heard_any; then
        echo "Orca said nothing: $(tail -n 5 "$SR_DIR/orca.out")" >&2
        return 1
    fi
}

sr_heard_any() { [ -s "$SR_SPOKEN" ]; }

sr_stop() {
    local pid
    for pid in ${SR_ORCA:-} ${SR_SPEECHD:-} ${SR_OPENBOX:-} ${SR_DBUS:-}; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "${SR_DIR:-}" ] && [ -z "${SR_KEEP:-}" ] && rm -rf "$SR_DIR"
    SR_ORCA= SR_SPEECHD= SR_OPENBOX= SR_DBUS= SR_DIR=
    return 0
}
