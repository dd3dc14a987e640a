#!/usr/bin/env bash
# The real program under Xvfb in Qt's light palette, then under GTK's dark Adwaita and its
# HighContrast theme through Qt's gtk3 platform theme: with a digit typed into whatever has the
# focus, a screenshot each time, taken once the window has lost the keyboard, so that no
# blinking cursor or focus ring mixes with the text. Under the dark theme the window must be dark, and under both
# every caption must read at least as well as in the light palette, up to 4.5:1 (captioncheck).
# themes_e2e.sh BINARY RUNDIR XSESSION CAPTIONCHECK
set -euo pipefail
binary=$1 rundir=$2 xsession=$3 check=$4
source "$xsession"
# In the session's scratch folder, which goes with the script.
shots=$(mktemp -d)

# shot NAME [VARIABLE=VALUE...]: the program started with those variables, and its window.
shot() {
    local name=$1
    shift
    (
        export "$@"
        XS_LOG=$shots/$name.log
        xs_begin "$binary" "$rundir"
        xdotool windowfocus --sync "$XS_WIN"
        xs_type 7
        xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4 }')"
        sleep 0.3
        xs_screenshot "$shots/$name.png"
        xs_running || fail "the program ended under $name"
        if grep -q . "$XS_LOG"; then fail "standard error under $name: $(head -n 3 "$XS_LOG")"; fi
    )
}

shot light QT_QPA_PLATFORMTHEME=
shot dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
shot highcontrast QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=HighContrast
# captioncheck builds the program's window too, in its run folder as it runs.
cd "$rundir"
echo "== Adwaita:dark"
XDG_RUNTIME_DIR=$shots "$check" "$shots/light.png" "$shots/dark.png" --dark || fail "a caption under Adwaita:dark"
echo "== HighContrast"
XDG_RUNTIME_DIR=$shots "$check" "$shots/light.png" "$shots/highcontrast.png" || fail "a caption under HighContrast"
echo "$(basename "$binary") themes end-to-end: 2 passed, 0 failed"
