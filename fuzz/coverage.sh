#!/usr/bin/env bash
# fuzz/coverage.sh: how much of the picture sources the picture fuzzer's corpus and the saved
# findings reach. Builds pictures_fuzz with clang's source coverage in place of the sanitizers
# (build-coverage), runs every input once and prints llvm-cov's report for
# formruntime/src/pictures/*.cpp and the files that show a picture.
set -euo pipefail
source "$(dirname "$0")/../tools/setup.sh"
fr_ensure_packages clang libclang-rt-dev llvm
out="$FR_ROOT/build-coverage"
CC=clang CXX=clang++ fr_build "$out" pictures_fuzz -- -DFR_FUZZ=ON -DFR_FUZZ_COVERAGE=ON

profiles="$out/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
cd "$out"
export LLVM_PROFILE_FILE="$profiles/%p.profraw"
# The corpus in one process. The findings one process each, since one that crashes or hangs
# writes no profile; those are named below.
"$out/bin/pictures_fuzz" -runs=0 -close_fd_mask=2 "$FR_ROOT/fuzz/corpus/pictures" >"$out/corpus.log" 2>&1
for found in "$FR_ROOT"/formruntime/tests/pictures/found/*; do
    [ -f "$found" ] || continue
    if ! timeout 60 "$out/bin/pictures_fuzz" -timeout=30 -rss_limit_mb=4096 -close_fd_mask=2 "$found" >/dev/null 2>&1; then
        echo "no profile from $(basename "$found") (it crashed or hung)"
    fi
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$out/pictures.profdata"
llvm-cov report "$out/bin/pictures_fuzz" -instr-profile="$out/pictures.profdata" \
    "$FR_ROOT"/formruntime/src/pictures/*.cpp "$FR_ROOT"/formruntime/src/{picture,image,imagewidget}.cpp
