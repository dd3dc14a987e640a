#!/usr/bin/env bash
# Installs into a temporary prefix and starts each installed program from its desktop entry.
set -euo pipefail
build=$1
source "$2"
source "$(dirname "$0")/entries.sh"
shift 2
prefix=$(mktemp -d)
xs_at_exit 'rm -rf "$prefix"'
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -f "$prefix/share/doc/formprograms/copyright" ] || fail "no copyright file"
# The decoder process, where the programs find it from their folder.
[ -x "$prefix/libexec/formprograms/formprograms-decoder" ] || fail "no decoder at $prefix/libexec/formprograms"
for program in "$@"; do
    zcat "$prefix/share/man/man1/$program.1.gz" | grep -q "^\.TH $program 1" || fail "no manual page for $program"
done
xs_start
check_entries "" "$prefix" "$@"
echo "install: $# passed, 0 failed"
