#!/usr/bin/env bash
# The decoder processes' system calls as strace sees them, while the decoder test decodes every
# kind of picture and runs every fault, on its own and in a window: once a process has installed its filter, no call that
# reaches a path, the network or another process returns; the faults' attempts end the process.
#   decoder_syscalls_test.sh RUNTIME_DECODER_TEST
set -euo pipefail
test_binary=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log=$scratch/strace.log
# The leak checker cannot work under a tracer (the sanitizers' builds).
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$log" "$test_binary" decodesAsInProcess faults faultsInTheWindow \
    >"$scratch/test.log" 2>&1 || {
    cat "$scratch/test.log"
    echo "the decoder test failed under strace"
    exit 1
}
awk -v want_attempts=1 -f "$(dirname "$0")/confinedcalls.awk" "$log"
