#!/usr/bin/env bash
# The real program under Xvfb in Qt's light palette, then under GTK's dark Adwaita and its
# HighContrast theme through Qt's gtk3 platform theme, and with GNOME's high-contrast setting
# alone (through dconf, with no theme of Qt's): with the window filled by KEYS (results
# computed, a digit typed), a screenshot each time, taken once the window has lost the keyboard, so that no
# blinking cursor or focus ring mixes with the text. Under the dark theme the window must be
# dark; under it every caption must read at least as well as in the light palette, up to 4.5:1,
# and under both ways of asking for high contrast at 7:1 (captioncheck). Then, in each of these
# themes, the focus on each control in turn, by Tab and, for the option buttons that Tab passes
# by, by a click: every indicator 2 pixels thick and 3:1 against what lies inside and around it.
# themes_e2e.sh BINARY RUNDIR XSESSION CAPTIONCHECK KEYS; KEYS are xdotool's key names, and
# type:TEXT for TEXT typed.
set -euo pipefail
binary=$1 rundir=$2 xsession=$3 check=$4 keys=$5
source "$xsession"
# In the session's scratch folder, which goes with the script.
shots=$(mktemp -d)
# GNOME's settings as a fresh desktop has them, in dconf's database of this test's own: high
# contrast where the database says so.
mkdir -p "$shots/plain/dconf" "$shots/gnome-hc/dconf" "$shots/keys"
printf '[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n' >"$shots/keys/a11y"
dconf compile "$shots/gnome-hc/dconf/user" "$shots/keys"
# The session's home is its own (xs_start), so the database goes there once it is made.
settings() { echo "FR_TEST_DCONF=$shots/$1/dconf/user"; }

# begin NAME [VARIABLE=VALUE...]: the program started with those variables, in a subshell's
# environment, its window given the keyboard.
begin() {
    local name=$1
    shift
    export "$@"
    XS_LOG=$shots/$name.log
    cd "$rundir"
    xs_start
    if [ -f "${FR_TEST_DCONF:-}" ]; then
        mkdir -p "$XDG_CONFIG_HOME/dconf"
        cp "$FR_TEST_DCONF" "$XDG_CONFIG_HOME/dconf/user"
    fi
    xs_controls "$binary"
    xs_launch "$binary"
    xdotool windowfocus --sync "$XS_WIN"
}
unfocus() {
    xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
    sleep 0.3
}
end_clean() {
    xs_running || fail "the program ended under $1"
    if grep -q . "$XS_LOG"; then fail "standard error under $1: $(head -n 3 "$XS_LOG")"; fi
}

# shot NAME [VARIABLE=VALUE...]: the window filled by KEYS, no longer active.
shot() {
    (
        begin "$@"
        local key
        for key in $keys; do
            case $key in
                type:*) xdotool type --delay 20 -- "${key#type:}" ;;
                *) xs_key "$key" ;;
            esac
        done
        sleep 0.5
        unfocus
        xs_screenshot "$shots/$1.png"
        end_clean "$1"
    )
}

# focus_shots NAME [VARIABLE=VALUE...]: the window with the focus on each control in turn, and
# once with none shown; then the indicators checked.
focus_shots() {
    (
        begin "$@"
        local name=$1 stops i radio
        # One Tab a control that takes the focus; an option group is one stop.
        stops=$(awk -F '\t' '$2 ~ /^(Button|EditableText|RadioButton|List|Canvas)$/' "$XS_CONTROLS" | wc -l)
        local files=("$shots/$name.none.png")
        for i in $(seq 0 "$stops"); do
            [ "$i" -eq 0 ] || xdotool key Tab
            sleep 0.4
            xs_screenshot "$shots/$name.tab$i.png"
            files+=("$shots/$name.tab$i.png")
        done
        # Option buttons by a click, the pointer then out of the way.
        while IFS=$'\t' read -r radio _; do
            read -r x y w h <<<"$(xs_rect "$radio")"
            xs_click $((x + w / 2)) $((y + h / 2))
            xdotool mousemove --window "$XS_WIN" 0 0
            sleep 0.3
            xs_screenshot "$shots/$name.$radio.png"
            files+=("$shots/$name.$radio.png")
        done < <(awk -F '\t' '$2 == "RadioButton"' "$XS_CONTROLS")
        unfocus
        xs_screenshot "${files[0]}"
        end_clean "$name"
        echo "== focus, $name"
        XDG_RUNTIME_DIR=$shots "$check" --focus "${files[@]}" || fail "a focus indicator under $name"
    )
}

shot light QT_QPA_PLATFORMTHEME= $(settings plain)
shot dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark $(settings plain)
shot highcontrast QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=HighContrast $(settings plain)
shot gnome-hc QT_QPA_PLATFORMTHEME= $(settings gnome-hc)
# captioncheck builds the program's window too, in its run folder as it runs.
cd "$rundir"
echo "== Adwaita:dark"
XDG_RUNTIME_DIR=$shots "$check" "$shots/light.png" "$shots/dark.png" --dark || fail "a caption under Adwaita:dark"
echo "== HighContrast"
XDG_RUNTIME_DIR=$shots "$check" "$shots/light.png" "$shots/highcontrast.png" --at-least 7 || fail "a caption under HighContrast"
echo "== GNOME's high-contrast setting"
XDG_RUNTIME_DIR=$shots "$check" "$shots/light.png" "$shots/gnome-hc.png" --at-least 7 || fail "a caption under GNOME's high contrast"
focus_shots light QT_QPA_PLATFORMTHEME= $(settings plain)
focus_shots dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark $(settings plain)
focus_shots highcontrast QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=HighContrast $(settings plain)
focus_shots gnome-hc QT_QPA_PLATFORMTHEME= $(settings gnome-hc)
echo "$(basename "$binary") themes end-to-end: 7 passed, 0 failed"
