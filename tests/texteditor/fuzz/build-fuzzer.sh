#!/usr/bin/env bash
# Builds and runs the regular-expression fuzzer (clang, libFuzzer, ASan+UBSan):
#   tests/texteditor/fuzz/build-fuzzer.sh [seconds] [output folder]
# ctest runs it for a few seconds; run it longer by hand. New crash files go into
# tests/texteditor/fuzz/corpus/ once fixed; texteditor_tests replays them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="${2:-$root/build-fuzz}"
mkdir -p "$out" "$out/regexp-corpus"
/usr/bin/clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$here/RegExpFuzzer.cpp" "$root/texteditor/find/RegExp.cpp" -o "$out/regexp_fuzzer"
"$out/regexp_fuzzer" -max_total_time="${1:-60}" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$out/" "$out/regexp-corpus" "$here/corpus"
