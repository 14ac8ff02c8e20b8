#!/usr/bin/env bash
# Builds the image readers' fuzzers (clang, libFuzzer, ASan+UBSan, the libraries under test
# instrumented) in build-fuzz/ and runs them, three at a time, outside CI:
#   tests/imaging/fuzz/run-fuzzers.sh [seconds] [target ...]
# Targets (all of them when none is named): bmp gif jpeg exif png tiff native wbmp pcx tga photocd
# jpeg2000 icon openingfilters profile pnm dicom losslessjpeg dcx psd layeredpsd psp wmf emf clp cgm wpg.
# New inputs go to build-fuzz/imaging-corpus/<target>/ and crash files to
# build-fuzz/imaging-crashes/<target>/; once mended, copy crash files (and a -merge=1 of the new
# inputs) into tests/imaging/fuzz/corpus/<target>/, which imaging_tests replays.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(bmp gif jpeg exif png tiff native wbmp pcx tga photocd jpeg2000 icon openingfilters
  profile pnm dicom losslessjpeg dcx psd layeredpsd psp wmf emf clp cgm wpg)
CC=/usr/bin/clang CXX=/usr/bin/clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=ON -DORV_IMAGING_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" -j4 --target "${targets[@]/#/fuzz_imaging_}"
export ASAN_OPTIONS=allocator_may_return_null=1
printf '%s\n' "${targets[@]}" | xargs -P 3 -I{} bash -c '
  t={}; mkdir -p "$1/build-fuzz/imaging-corpus/$t" "$1/build-fuzz/imaging-crashes/$t"
  "$1/build-fuzz/bin/fuzz_imaging_$t" "$1/build-fuzz/imaging-corpus/$t" "$1/tests/imaging/fuzz/corpus/$t" \
    -max_total_time="$2" -timeout=10 -rss_limit_mb=3072 \
    -artifact_prefix="$1/build-fuzz/imaging-crashes/$t/" >"$1/build-fuzz/imaging-crashes/$t.log" 2>&1 \
    && echo "$t: no crash" || echo "$t: see build-fuzz/imaging-crashes/$t.log"' _ "$root" "$seconds"
