#!/usr/bin/env bash
# Builds the Debian package from a copy of the build (install/tester.sh), as a user who is not
# root and under umask 0002 (a Debian 13 login's), has lintian judge it, checks the mode of
# everything it holds, what it holds and depends on, and starts each program from an extracted
# copy the way its desktop entry would.
set -euo pipefail
build=$1
source "$2"
here=$(dirname "$0")
source "$here/entries.sh"
source "$here/tester.sh"
shift 2
tester_stage "$build" "$@"
xs_at_exit 'rm -rf "$TESTER_STAGE"'
out=$TESTER_STAGE/out

# The copy holds what installing reads and no build system, so cpack is told that the build
# needs no step before it installs, as for a Ninja build (for make's it builds the target
# preinstall first): the test runs on a build that is up to date.
tester_begin
as_tester 0002 cpack -G DEB --config "$TESTER_STAGE/build/CPackConfig.cmake" -B "$out" -D CPACK_CMAKE_GENERATOR=Ninja \
    >"$TESTER_STAGE/cpack.log" 2>&1 || fail "cpack could not build the package: $(tail -n 5 "$TESTER_STAGE/cpack.log")"
tester_end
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
# libjpeg-turbo's entropy decoder is replaced through its internal interface: no other version.
has "$depends" "libjpeg62-turbo (<< 1:2.1.6~)" || fail "does not hold libjpeg62-turbo to 2.1.5: $depends"
# Debian 13 renamed Qt's libraries for its 64-bit time (t64).
has "$depends" libqt6widgets6 || has "$depends" libqt6widgets6t64 || fail "does not depend on Qt Widgets: $depends"
# Qt's public API alone: for a private symbol Debian adds qt6-base-abi or qt6-base-private-abi
# (= the version built with), and the package would stop installing at Qt's next upload.
grep -Eq 'qt6-base(-private)?-abi' <<<"$depends" && fail "depends on Qt's private ABI: $depends"
for p in qt6-wayland qt6-image-formats-plugins; do
    has "$recommends" "$p" || fail "does not recommend $p: $recommends"
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./usr/' | grep -q . && fail "files outside /usr"
# Every entry of both archives root's, with Debian's mode: folders, the programs and the decoder
# 0755, all else 0644.
modes() { tar -tv --numeric-owner | awk '{
        want = $1 ~ /^d/ || $6 ~ /^\.\/usr\/(bin|libexec\/formprograms)\/./ ? "rwxr-xr-x" : "rw-r--r--"
        if (substr($1, 2) != want || $2 != "0/0") print $1, $2, $6 }'; }
wrong=$(dpkg-deb --fsys-tarfile "$deb" | modes; dpkg-deb --ctrl-tarfile "$deb" | modes)
[ -z "$wrong" ] || fail "entries of the package with another mode or owner: $(head -n 5 <<<"$wrong")"
root="$out/root"
dpkg-deb -x "$deb" "$root"
for program in "$@"; do
    for f in "usr/bin/$program" "usr/share/applications/$program.desktop" "usr/share/man/man1/$program.1.gz" \
        "usr/share/icons/hicolor/scalable/apps/$program.svg"; do
        [ -f "$root/$f" ] || fail "the package lacks /$f"
    done
    # The whole run folder, whatever its files' names.
    diff -r "$TESTER_STAGE/build/run/$program" "$root/usr/share/formprograms/$program" ||
        fail "the packed folder of $program differs from its run folder"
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
