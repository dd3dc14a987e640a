#!/usr/bin/env bash
# fuzz/run.sh [SECONDS]: builds the fuzz targets with clang's libFuzzer, the runtime under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz), and runs each over the corpus kept
# here for its share of SECONDS (80 when not given): a quarter for conversions, a quarter for the
# eighth-scale reading of JPEGs against libjpeg's own, the rest for pictures. New inputs go to a
# scratch folder, not the corpus; a finding is kept in
# build-fuzz/findings/<target>/ and fails the run.
set -euo pipefail
source "$(dirname "$0")/../tools/setup.sh"
here="$FR_ROOT/fuzz"
out="$FR_ROOT/build-fuzz"
total=${1:-80}
(( total >= 8 )) || { echo "fuzz/run.sh: give at least 8 seconds" >&2; exit 2; }

CC=clang CXX=clang++ fr_build "$out" conversions_fuzz pictures_fuzz eighth_fuzz -- -DFR_FUZZ=ON

# A picture decode may take 384 MiB (the decode budget, copies for turning included): one
# allocation beyond 400 MiB is a finding, and so is a process beyond 1 GiB resident, which is
# Qt's and the sanitizers' ~400 MiB plus a decode within budget. A smaller
# quarantine keeps freed blocks from counting against that. One input that takes 10 s hangs.
# Every new block is filled with 0xbe, so a pixel index the file never wrote is 190 and trips
# the target's color-table check wherever the table is shorter.
export ASAN_OPTIONS=quarantine_size_mb=32:malloc_context_size=30:max_malloc_fill_size=$((1 << 24))
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions="$FR_ROOT/tools/lsan.supp":print_suppressions=0
picture_limits=(-malloc_limit_mb=400 -rss_limit_mb=1024 -timeout=10 -max_len=8192)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
fuzz() { # TARGET SECONDS [OPTIONS...]
    local target=$1 seconds=$2
    shift 2
    local findings="$out/findings/$target"
    mkdir -p "$scratch/$target" "$findings"
    echo "-- $target, $seconds s"
    # libFuzzer's output goes to its log; -close_fd_mask=2 hides the warning line of every
    # refused picture, sanitizer reports still reach the log.
    # The target's own temporary folder goes with the scratch folder: libFuzzer ends the
    # process without its destructors.
    if (cd "$out" && TMPDIR="$scratch" "$out/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=2 \
            -artifact_prefix="$findings/" "$@" "$scratch/$target" "$here/corpus/${target%_fuzz}" \
            >"$scratch/$target.log" 2>&1); then
        tail -n 6 "$scratch/$target.log"
        passed=$((passed + 1))
    else
        grep -E -A 14 '^==[0-9]+==ERROR|^SUMMARY|broken promise|runtime error|ALARM|out-of-memory|Test unit written' \
            "$scratch/$target.log" | head -n 60 || tail -n 40 "$scratch/$target.log"
        echo "$target: a finding, kept in $findings"
        failed=$((failed + 1))
    fi
}
fuzz conversions_fuzz $((total / 4))
# The eighth's inputs are whole progressive files of a few MCUs, larger than the pictures'.
fuzz eighth_fuzz $((total / 4)) -malloc_limit_mb=400 -rss_limit_mb=1024 -timeout=10 -max_len=16384
fuzz pictures_fuzz $((total - 2 * (total / 4))) "${picture_limits[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
