#!/usr/bin/env bash
# Builds the Debian package, has lintian judge it, checks what it holds and depends on, and
# starts each program from an extracted copy the way its desktop entry would.
set -euo pipefail
build=$1
source "$2"
here=$(dirname "$0")
source "$here/entries.sh"
shift 2
out=$(mktemp -d)
xs_at_exit 'rm -rf "$out"'

(cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack could not build the package"
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
deb=${debs[0]}

# No error and no warning (lintian's notes, I:, are shown but allowed).
status=0
tags=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v 'root privileges' <<<"$tags" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
has() { [[ ", $1," == *", $2"[\ ,]* ]]; }
mapfile -t fonts <"$here/font-packages"
# What draws the window icons, by the set-up's name for this release.
icons=$(bash -c 'source "$1" && echo "$FR_ICON_PACKAGE"' - "$here/../tools/setup.sh")
for p in "${fonts[@]}" "$icons" libjpeg62-turbo; do
    has "$depends" "$p" || fail "does not depend on $p: $depends"
done
# Debian 13 renamed Qt's libraries for its 64-bit time (t64).
has "$depends" libqt6widgets6 || has "$depends" libqt6widgets6t64 || fail "does not depend on Qt Widgets: $depends"
for p in qt6-wayland qt6-image-formats-plugins; do
    has "$recommends" "$p" || fail "does not recommend $p: $recommends"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./usr/' | grep -q . && fail "files outside /usr"
root="$out/root"
dpkg-deb -x "$deb" "$root"
for program in "$@"; do
    for f in "usr/bin/$program" "usr/share/applications/$program.desktop" "usr/share/man/man1/$program.1.gz" \
        "usr/share/icons/hicolor/scalable/apps/$program.svg"; do
        [ -f "$root/$f" ] || fail "the package lacks /$f"
    done
    # The pictures, as the build made them for the program's run folder.
    diff -r --exclude='*.png' "$build/run/$program" "$root/usr/share/formprograms/$program" >/dev/null ||
        fail "the pictures of $program differ from the build's"
done
[ -f "$root/usr/share/doc/formprograms/copyright" ] || fail "no copyright file"
# The decoder process, where the programs find it from /usr/bin.
[ -x "$root/usr/libexec/formprograms/formprograms-decoder" ] || fail "the package lacks /usr/libexec/formprograms/formprograms-decoder"

# One version: the package's, its changelog's and its manual pages'.
version=$(dpkg-deb -f "$deb" Version)
changelog=$(zcat "$root/usr/share/doc/formprograms/changelog.gz" | head -n 1)
[ "$changelog" = "${changelog#formprograms ($version) }" ] && fail "the changelog begins with another version: $changelog"
for program in "$@"; do
    page=$(zcat "$root/usr/share/man/man1/$program.1.gz")
    grep -q "^\.TH $program 1 \"\" \"formprograms $version\"" <<<"$page" ||
        fail "the manual page of $program names another version: $(head -n 1 <<<"$page")"
    # It says whether the program reads pictures as its folder in the package has them.
    if [ -n "$(find "$root/usr/share/formprograms/$program" -type f)" ]; then
        grep -q 'reads its pictures' <<<"$page" || fail "the manual page of $program does not say it reads pictures"
    else
        grep -qi 'picture' <<<"$page" && fail "the manual page of $program speaks of pictures, which it reads none of"
    fi
    # SEE ALSO names the package's other manual pages and nothing it does not ship.
    seealso=$(sed -n '/^\.SH SEE ALSO/,/^\.SH [^S]/p' <<<"$page" | tail -n +2)
    [ -n "$seealso" ] || fail "the manual page of $program has no SEE ALSO"
    grep -qi readme <<<"$seealso" && fail "the manual page of $program names a README the package does not ship"
    for other in $(grep -o '^\.BR [a-z]*' <<<"$seealso" | cut -c5-); do
        [ -f "$root/usr/share/man/man1/$other.1.gz" ] || fail "the manual page of $program names $other(1), which is not shipped"
    done
done

xs_start
check_entries "$root" /usr "$@"
echo "package: $# passed, 0 failed"
