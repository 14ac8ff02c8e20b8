#!/usr/bin/env bash
# Builds and runs the FTP parser fuzzer (clang, libFuzzer, ASan+UBSan), outside CI:
#   tests/ftp/fuzz/build-fuzzer.sh [seconds]
#   FUZZER=site_file_fuzzer tests/ftp/fuzz/build-fuzzer.sh [seconds]   (the site file reader)
# The fuzz build is its own tree (build-fuzz/): orv_ftp is compiled there with coverage
# instrumentation (-fsanitize=fuzzer-no-link) and the target links against it.
# New crash files go into tests/ftp/fuzz/corpus/ by hand once fixed; ftp_tests replays them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
out="$root/build-fuzz"
fuzzer="${FUZZER:-ftp_parser_fuzzer}"
if [ "$fuzzer" = site_file_fuzzer ]; then corpus="sitefile-corpus"; else corpus="corpus"; fi
mkdir -p "$out/$fuzzer-corpus"
if [ ! -f "$out/build.ninja" ]; then
  CC=/usr/bin/clang-14 CXX=/usr/bin/clang++-14 cmake -S "$root" -B "$out" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=ON -DORV_BUILD_TESTS=OFF -DORV_FUZZ=ON >/dev/null
fi
cmake --build "$out" -j4 --target "$fuzzer"

"$out/bin/$fuzzer" -max_total_time="${1:-60}" -max_len=70000 "$out/$fuzzer-corpus" "$here/$corpus"
