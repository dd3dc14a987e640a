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
trap 'xs_stop; rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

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
for p in "${fonts[@]}" libqt6svg6 libqt6widgets6 libjpeg62-turbo; do
    has "$depends" "$p" || fail "does not depend on $p: $depends"
done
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

xs_start
check_entries "$root" /usr "$@"
echo "package: $# passed, 0 failed"
