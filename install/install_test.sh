#!/usr/bin/env bash
# Installs from a copy of the build (install/tester.sh) into temporary prefixes, as a user who is
# not root, under the umasks 0002 (a Debian 13 login's), 0022 and 0077: every folder and file
# has Debian's mode, each program's whole run folder is there, and each installed program starts
# from its desktop entry's folder.
set -euo pipefail
build=$1
source "$2"
here=$(dirname "$0")
source "$here/entries.sh"
source "$here/tester.sh"
shift 2
tester_stage "$build" "$@"
xs_at_exit 'rm -rf "$TESTER_STAGE"'
masks=(0002 0022 0077)
tester_begin
for mask in "${masks[@]}"; do
    as_tester "$mask" cmake --install "$TESTER_STAGE/build" --prefix "$TESTER_STAGE/prefix-$mask" >/dev/null ||
        fail "cmake --install under umask $mask failed"
done
tester_end

for mask in "${masks[@]}"; do
    prefix=$TESTER_STAGE/prefix-$mask
    check_modes "$prefix"
    [ -f "$prefix/share/doc/formprograms/copyright" ] || fail "no copyright file"
    # The decoder process, where the programs find it from their folder.
    [ -x "$prefix/libexec/formprograms/formprograms-decoder" ] || fail "no decoder at $prefix/libexec/formprograms"
    for program in "$@"; do
        zcat "$prefix/share/man/man1/$program.1.gz" | grep -q "^\.TH $program 1" || fail "no manual page for $program"
        diff -r "$TESTER_STAGE/build/run/$program" "$prefix/share/formprograms/$program" ||
            fail "the installed folder of $program differs from its run folder"
    done
done
xs_start
check_entries "" "$TESTER_STAGE/prefix-0002" "$@"
echo "install: $# passed, 0 failed"
