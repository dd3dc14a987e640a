#!/usr/bin/env bash
# The real wildlife under Xvfb with its sample photographs: choose "Тигры" with the mouse, then
# "Обезьяны" with the arrow keys, look at the window each time, choose "Собаки", whose second
# photograph is a named pipe and whose third is missing, see that the window still answers and
# shows the broken-picture sign with its reason in their frames, then choose 48-megapixel
# photographs and leave with "Выход" while they decode.
set -euo pipefail
source "$3"
# A copy of the run folder, so the pipe never stays behind in the real one.
album=$(mktemp -d)
cp -r "$2"/. "$album"
rm "$album/фото/Собаки/2.jpg"
mkfifo "$album/фото/Собаки/2.jpg"
rm "$album/фото/Собаки/3.jpg"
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

# sign IMAGE FILE: the broken-picture sign alone in that frame: the window's text color in the
# middle (at most 24 x 19 pixels), and nowhere else inside the border.
sign() {
    local x y w h middle all
    read -r x y w h <<<"$(xs_rect "$1" 1)"
    middle=$(xs_count_color "$2" $((x + w / 2 - 12)) $((y + h / 2 - 10)) 24 19 '#000000' 25)
    all=$(xs_count_color "$2" "$x" "$y" "$w" "$h" '#000000' 25)
    [ "$middle" -gt 60 ] && [ "$all" -eq "$middle" ]
}

# The pipe is refused at once with one warning, the missing photograph too, and the window goes
# on answering; their frames show the sign, and the reason as the tooltip.
xs_key Down
for _ in $(seq 1 50); do
    xs_screenshot "$shots/dogs.png"
    sign Image2 "$shots/dogs.png" && sign Image3 "$shots/dogs.png" && break
    sleep 0.1
done
sign Image2 "$shots/dogs.png" || fail "no broken-picture sign for the pipe in Image2"
sign Image3 "$shots/dogs.png" || fail "no broken-picture sign for the missing photograph in Image3"
sign Image1 "$shots/dogs.png" && fail "a broken-picture sign in Image1, whose photograph shows"
read -r x y w h <<<"$(xs_rect Image3)"
xdotool windowfocus --sync "$XS_WIN"
for i in 1 2 3; do xdotool mousemove --window "$XS_WIN" $((x + w / 2 + i)) $((y + h / 2 + i)); sleep 0.1; done
# A window of the program's beside its own, of the tooltip's type.
tip_shown() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$XS_PROGRAM" 2>/dev/null); do
        [ "$w" != "$XS_WIN" ] && xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
    done
    return 1
}
xs_until 30 0.1 tip_shown || fail "no tooltip over the missing photograph's frame"
xdotool mousemove 1270 1010
timeout 5 xdotool key Up >/dev/null || fail "the window stopped answering after the pipe"
shows "$shots/back.png" "$jungle" 5000 || fail "no monkey photographs after the pipe"
[ "$(grep -c 'warning: cannot load picture "фото\\Собаки\\2.jpg": not a regular file' "$XS_LOG")" -eq 1 ] ||
    fail "no single warning for the pipe: $(cat "$XS_LOG")"
[ "$(grep -c 'warning: cannot load picture "фото\\Собаки\\3.jpg": no such file' "$XS_LOG")" -eq 1 ] ||
    fail "no single warning for the missing photograph: $(cat "$XS_LOG")"

# Ending while large photographs decode beside the window is prompt and clean.
for n in 1 2 3; do convert -size 8000x6000 xc:'#208040' -quality 90 "$album/фото/тигры/$n.jpg"; done
xdotool key Up Up
xs_click_on Button 'Выход'
for _ in $(seq 1 20); do xs_running || break; sleep 0.1; done
xs_running && fail "Выход did not end the program while its photographs decoded"
wait "$XS_PROGRAM" || fail "the program ended with status $? while its photographs decoded: $(cat "$XS_LOG")"
rm -rf "$shots" "$album"
echo "wildlife end-to-end: 1 passed, 0 failed"
