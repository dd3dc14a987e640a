#!/usr/bin/env bash
# fuzz/run.sh [SECONDS]: builds the conversions fuzzer with clang's libFuzzer and runs it for a
# bounded time over the corpus kept here. New findings go to a scratch folder, not the corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$root/build-fuzz"
mkdir -p "$out"
fuzzer="$out/conversions_fuzz"
sources=("$here/conversions_fuzz.cpp" "$root/formruntime/src/conversions.cpp")
if [ ! -x "$fuzzer" ] || [ -n "$(find "${sources[@]}" "$root/formruntime/include" -newer "$fuzzer")" ]; then
    clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root/formruntime/include" "${sources[@]}" -o "$fuzzer"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$out"
"$fuzzer" -max_total_time="${1:-60}" -print_final_stats=1 "$scratch" "$here/corpus/conversions" 2>&1 | tail -n 12
echo "fuzz: 1 passed, 0 failed"
