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

# frame IMAGE FILE COLOR: how many pixels inside the border of that frame have the color.
frame() { xs_count_color "$2" $(xs_rect "$1" 1) "$3" 12; }
tiger_sky='#f0af5a' jungle='#73b05f' caption_blue='#0000c0'
label3=$(xs_rect Label3)

# shows FILE COLOR MIN [NOT]: takes screenshots into FILE until every frame holds at least MIN
# pixels of COLOR (and, given NOT, fewer than 50 of that color), for up to 5 s: pictures
# decode beside the window, so the test looks for them rather than sleeping a fixed time.
shows() {
    local image ok
    for _ in $(seq 1 50); do
        xs_screenshot "$1"
        ok=1
        for image in Image1 Image2 Image3; do
            [ "$(frame $image "$1" "$2")" -gt "$3" ] || ok=0
            [ -z "${4:-}" ] || [ "$(frame $image "$1" "$4")" -lt 50 ] || ok=0
        done
        [ $ok -eq 1 ] && return 0
        sleep 0.1
    done
    return 1
}

xs_screenshot "$shots/start.png"
[ "$(frame Image1 "$shots/start.png" "$tiger_sky")" -eq 0 ] || fail "a frame shows before any choice"
[ "$(xs_count_color "$shots/start.png" $label3 "$caption_blue" 20)" -eq 0 ] || fail "Label3 is not empty at start"

xs_click_on ListItem 'Тигры'
shows "$shots/tigers.png" "$tiger_sky" 8000 || fail "no tiger photographs in the three frames"
[ "$(xs_count_color "$shots/tigers.png" $label3 "$caption_blue" 20)" -gt 100 ] || fail "no blue caption in Label3"

xs_key Down Down
shows "$shots/monkeys.png" "$jungle" 5000 "$tiger_sky" || fail "no monkey photographs, or a tiger left, in the frames"
read -r x y w h <<<"$label3"
tigers_caption=$(convert "$shots/tigers.png" -crop "${w}x$h+$x+$y" +repage -format '%#' info:)
monkeys_caption=$(convert "$shots/monkeys.png" -crop "${w}x$h+$x+$y" +repage -format '%#' info:)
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
xs_click_on Button 'Выход'
for _ in $(seq 1 20); do xs_running || break; sleep 0.1; done
xs_running && fail "Выход did not end the program while its photographs decoded"
wait "$XS_PROGRAM" || fail "the program ended with status $? while its photographs decoded: $(cat "$XS_LOG")"
rm -rf "$shots" "$album"
echo "wildlife end-to-end: 1 passed, 0 failed"
