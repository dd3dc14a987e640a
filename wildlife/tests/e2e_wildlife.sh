#!/usr/bin/env bash
# The real wildlife under Xvfb with its sample photographs: choose "Тигры" with the mouse, then
# "Обезьяны" with the arrow keys, look at the window each time, choose "Собаки", whose second
# photograph is a named pipe, see that the window still answers, then choose 48-megapixel
# photographs and leave with "Выход" while they decode.
set -euo pipefail
source "$3"
# A copy of the run folder, so the pipe never stays behind in the real one.
album=$(mktemp -d)
cp -r "$2"/. "$album"
rm "$album/фото/Собаки/2.jpg"
mkfifo "$album/фото/Собаки/2.jpg"
xs_begin "$1" "$album"
shots=$(mktemp -d)
fail() { echo "FAIL: $*"; echo "screenshots: $shots"; exit 1; }

# Pixels are twips / 15: Image1 (192, 168) 161 x 193, Image2 (360, 168) 169 x 193,
# Image3 (536, 168) 161 x 193, each inside a 1-pixel border; Label3 (320, 104) 225 x 41;
# List1 (24, 176) with rows about 27 pixels high; Command1 (32, 384) 129 x 49.
frame() { xs_count_color "$1" "$2" 169 159 191 "$3" 12; }
tiger_sky='#f0af5a' jungle='#73b05f' caption_blue='#0000c0'

# shows FILE COLOUR MIN [NOT]: takes screenshots into FILE until every frame holds at least MIN
# pixels of COLOUR (and, given NOT, fewer than 50 of that colour), for up to 5 s: pictures
# decode beside the window, so the test looks for them rather than sleeping a fixed time.
shows() {
    local x ok
    for _ in $(seq 1 50); do
        xs_screenshot "$1"
        ok=1
        for x in 193 361 537; do
            [ "$(frame "$1" $x "$2")" -gt "$3" ] || ok=0
            [ -z "${4:-}" ] || [ "$(frame "$1" $x "$4")" -lt 50 ] || ok=0
        done
        [ $ok -eq 1 ] && return 0
        sleep 0.1
    done
    return 1
}

xs_screenshot "$shots/start.png"
[ "$(frame "$shots/start.png" 193 "$tiger_sky")" -eq 0 ] || fail "a frame shows before any choice"
[ "$(xs_count_color "$shots/start.png" 320 104 225 41 "$caption_blue" 20)" -eq 0 ] || fail "Label3 is not empty at start"

xs_click 64 190
shows "$shots/tigers.png" "$tiger_sky" 8000 || fail "no tiger photographs in the three frames"
[ "$(xs_count_color "$shots/tigers.png" 320 104 225 41 "$caption_blue" 20)" -gt 100 ] || fail "no blue caption in Label3"

xs_key Down Down
shows "$shots/monkeys.png" "$jungle" 5000 "$tiger_sky" || fail "no monkey photographs, or a tiger left, in the frames"
tigers_caption=$(convert "$shots/tigers.png" -crop 225x41+320+104 +repage -format '%#' info:)
monkeys_caption=$(convert "$shots/monkeys.png" -crop 225x41+320+104 +repage -format '%#' info:)
[ "$tigers_caption" != "$monkeys_caption" ] || fail "Label3 did not change with the theme"

if grep -q warning "$XS_LOG"; then fail "warnings: $(cat "$XS_LOG")"; fi

# The pipe is refused at once with one warning, and the window goes on answering.
xs_key Down
timeout 5 xdotool key Up >/dev/null || fail "the window stopped answering after the pipe"
shows "$shots/back.png" "$jungle" 5000 || fail "no monkey photographs after the pipe"
[ "$(grep -c 'warning: cannot load picture "фото\\Собаки\\2.jpg": not a regular file' "$XS_LOG")" -eq 1 ] ||
    fail "no single warning for the pipe: $(cat "$XS_LOG")"

# Ending while large photographs decode beside the window is prompt and clean.
for n in 1 2 3; do convert -size 8000x6000 xc:'#208040' -quality 90 "$album/фото/тигры/$n.jpg"; done
xdotool key Up Up
xs_click 96 408
for _ in $(seq 1 20); do xs_running || break; sleep 0.1; done
xs_running && fail "Выход did not end the program while its photographs decoded"
wait "$XS_PROGRAM" || fail "the program ended with status $? while its photographs decoded: $(cat "$XS_LOG")"
rm -rf "$shots" "$album"
echo "wildlife end-to-end: 1 passed, 0 failed"
